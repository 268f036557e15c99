// Typed access to the core: every command name, argument and result type comes from the
// generated catalogue (commands.gen.ts), so a renamed field in the core breaks this
// build, not the user.
import { transport } from "./transport";
import { EVENT_NAMES, type Commands, type Events } from "./commands.gen";

export type * from "./commands.gen";

export type CommandName = keyof Commands;
export type ArgsOf<K extends CommandName> = Commands[K]["args"];
export type ResultOf<K extends CommandName> = Commands[K]["result"];

// Commands whose arguments are all optional may be called without them.
type ArgsParam<K extends CommandName> = Record<string, never> extends ArgsOf<K> ? [args?: ArgsOf<K>] : [args: ArgsOf<K>];

export function invoke<K extends CommandName>(command: K, ...args: ArgsParam<K>): Promise<ResultOf<K>> {
  return transport().invoke(command, args[0] ?? {}) as Promise<ResultOf<K>>;
}

export type EventName = keyof Events;
export type AppEvent = { [N in EventName]: { name: N; payload: Events[N] } }[EventName];

export function onEvent(listener: (event: AppEvent) => void): () => void {
  return transport().subscribe((name, payload) => listener({ name, payload } as AppEvent));
}

export { EVENT_NAMES };
export type BootState = ResultOf<"shell.getBootState">["state"];
