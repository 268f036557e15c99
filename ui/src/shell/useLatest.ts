import { useMemo } from "react";

// Tickets for asynchronous answers: only the answer to the latest request is used, so a
// slow reply to an older query never overwrites a newer one.
export interface LatestTicket {
  next(): number;
  isCurrent(ticket: number): boolean;
}

export function useLatest(): LatestTicket {
  return useMemo(() => {
    let current = 0;
    return {
      next: () => ++current,
      isCurrent: (ticket: number) => ticket === current,
    };
  }, []);
}
