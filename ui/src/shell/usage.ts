// The anonymous usage events these screens send ("search.execute", "palette.open",
// "palette.action", "shortcut.used", "diary.open"), all through this one function.
// The core sends them to the service when the user allows it and never fails; each
// event is also announced in the page as a "tessaron:usage" DOM event, which the
// end-to-end tests listen to.
import { invoke } from "../api/commands";

export type UsageEventName = "search.execute" | "palette.open" | "palette.action" | "shortcut.used" | "diary.open";

export interface UsageEventDetail {
  event: UsageEventName;
  props: Record<string, string | number | boolean>;
}

export function track(event: UsageEventName, props: UsageEventDetail["props"] = {}): void {
  void invoke("account.track", { event, props }).catch(() => undefined);
  try {
    window.dispatchEvent(new CustomEvent<UsageEventDetail>("tessaron:usage", { detail: { event, props } }));
  } catch {
    // Usage counts never disturb what the user is doing.
  }
}
