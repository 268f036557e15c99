// What start-up decided, for the screens below the shell: the signed-in user, an action
// that fetches the profile again, and the notice start-up left for the sign-in screen.
import { createContext, useContext } from "react";
import type { UserView } from "../api/commands";

export interface Session {
  user: UserView | null;
  // Why start-up could not confirm a stored sign-in (the service is out of reach).
  notice: string | null;
  // Runs start-up again (the sign-in screen's "重试").
  retry: () => void;
  // Asks the service for the profile again; the new one is shown everywhere.
  refreshUser: () => Promise<void>;
}

export const SessionContext = createContext<Session>({
  user: null,
  notice: null,
  retry: () => undefined,
  refreshUser: async () => undefined,
});

export function useSession(): Session {
  return useContext(SessionContext);
}

// A notice that must survive the reload which ends sign-in and sign-out.
const CARRIED_NOTICE = "tessaron.carriedNotice";

export function carryNotice(title: string, description?: string): void {
  try {
    sessionStorage.setItem(CARRIED_NOTICE, JSON.stringify({ title, description }));
  } catch {
    // Without session storage the notice is lost, nothing else.
  }
}

export function takeCarriedNotice(): { title: string; description?: string } | null {
  try {
    const raw = sessionStorage.getItem(CARRIED_NOTICE);
    sessionStorage.removeItem(CARRIED_NOTICE);
    return raw ? (JSON.parse(raw) as { title: string; description?: string }) : null;
  } catch {
    return null;
  }
}

// Sign-in and sign-out end with a full reload of the interface, never an in-place switch.
export function reloadInterface(address = "/"): void {
  window.location.assign(address);
}
