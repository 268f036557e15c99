import { useEffect, useState } from "react";
import { invoke, type ResultOf } from "../api/commands";

type Links = ResultOf<"account.serviceLinks">;

// The service's terms and privacy pages (opened in the system browser: the desktop host
// sends every web link there, a browser opens a new tab).
export function useServiceLinks(): Links | null {
  const [links, setLinks] = useState<Links | null>(null);
  useEffect(() => {
    let live = true;
    invoke("account.serviceLinks").then(
      (l) => live && setLinks(l),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return links;
}
