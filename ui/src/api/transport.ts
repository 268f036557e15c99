// How the interface reaches the core: the desktop host's bridge when present, else the
// loopback HTTP transport of browser mode. Both speak invoke(command, args) and events.
import { EVENT_NAMES } from "./commands.gen";

export interface CommandErrorShape {
  name: string;
  message: string;
  status?: number;
  detail?: unknown;
}

export class CommandError extends Error {
  readonly errorName: string;
  readonly status?: number;
  readonly detail?: unknown;
  constructor(shape: CommandErrorShape) {
    super(shape.message);
    this.errorName = shape.name;
    this.status = shape.status;
    this.detail = shape.detail;
  }
}

export type EventListener = (name: string, payload: unknown) => void;

// JavaScript strings may hold lone surrogates (a half-deleted emoji, pasted text), which
// JSON text for the core must not: each becomes U+FFFD, as a well-formed copy would.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
function wellFormed(_key: string, value: unknown): unknown {
  return typeof value === "string" ? value.replace(LONE_SURROGATE, "\uFFFD") : value;
}

// The JSON text of command arguments.
export function argumentsJson(value: unknown): string {
  return JSON.stringify(value, wellFormed);
}

export interface Transport {
  readonly kind: "desktop" | "browser";
  invoke(command: string, args: unknown): Promise<unknown>;
  subscribe(listener: EventListener): () => void;
}

interface DesktopBridge {
  invoke(command: string, argsJson: string): Promise<string>;
  onEvent(listener: (name: string, payloadJson: string) => void): void;
}

declare global {
  interface Window {
    tessaronBridge?: DesktopBridge;
  }
}

function browserTransport(): Transport {
  const listeners = new Set<EventListener>();
  let source: EventSource | null = null;
  const connect = () => {
    if (source) return;
    source = new EventSource("/events", { withCredentials: true });
    for (const name of EVENT_NAMES) {
      source.addEventListener(name, (ev) => {
        let payload: unknown = null;
        try {
          payload = JSON.parse((ev as MessageEvent<string>).data);
        } catch {
          payload = null;
        }
        for (const l of listeners) l(name, payload);
      });
    }
  };
  return {
    kind: "browser",
    async invoke(command, args) {
      const res = await fetch("/invoke", {
        method: "POST",
        credentials: "same-origin",
        headers: { "Content-Type": "application/json" },
        body: argumentsJson({ command, args: args ?? {} }),
      });
      let body: { result?: unknown; error?: CommandErrorShape; name?: string; message?: string };
      try {
        body = (await res.json()) as typeof body;
      } catch {
        throw new CommandError({ name: "Error", message: `HTTP ${res.status}`, status: res.status });
      }
      if (body.error) throw new CommandError(body.error);
      if (!res.ok) throw new CommandError({ name: body.name ?? "Error", message: body.message ?? `HTTP ${res.status}`, status: res.status });
      return body.result ?? null;
    },
    subscribe(listener) {
      listeners.add(listener);
      connect();
      return () => {
        listeners.delete(listener);
        if (listeners.size === 0 && source) {
          source.close();
          source = null;
        }
      };
    },
  };
}

function desktopTransport(bridge: DesktopBridge): Transport {
  const listeners = new Set<EventListener>();
  bridge.onEvent((name, payloadJson) => {
    let payload: unknown = null;
    try {
      payload = JSON.parse(payloadJson);
    } catch {
      payload = null;
    }
    for (const l of listeners) l(name, payload);
  });
  return {
    kind: "desktop",
    async invoke(command, args) {
      const reply = JSON.parse(await bridge.invoke(command, argumentsJson(args ?? {}))) as {
        result?: unknown;
        error?: CommandErrorShape;
      };
      if (reply.error) throw new CommandError(reply.error);
      return reply.result ?? null;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

let current: Transport | null = null;

export function transport(): Transport {
  if (!current) current = window.tessaronBridge ? desktopTransport(window.tessaronBridge) : browserTransport();
  return current;
}

// For the desktop host, which installs its bridge after the page starts.
export function resetTransport(): void {
  current = null;
}
