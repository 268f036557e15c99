// The anonymous usage events these screens send ("search.execute", "palette.open",
// "palette.action", "shortcut.used", "diary.open"), all through this one function.
//
// The core's command that sends them to the service (it checks the user's setting and
// never fails) is not part of this build yet. Until it is, each event is announced in
// the page as a "tessaron:usage" DOM event, which the end-to-end tests listen to; wiring
// the command in is a change to this function only.
export type UsageEventName = "search.execute" | "palette.open" | "palette.action" | "shortcut.used" | "diary.open";

export interface UsageEventDetail {
  event: UsageEventName;
  props: Record<string, string | number | boolean>;
}

export function track(event: UsageEventName, props: UsageEventDetail["props"] = {}): void {
  try {
    window.dispatchEvent(new CustomEvent<UsageEventDetail>("tessaron:usage", { detail: { event, props } }));
  } catch {
    // Usage counts never disturb what the user is doing.
  }
}
