import { CommandError } from "../api/transport";

// The text a screen shows for a failed command: the core's message (which carries the
// defined texts), or the error's own text for anything else.
export function errorText(error: unknown): string {
  if (error instanceof CommandError) return error.message;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function errorName(error: unknown): string | undefined {
  return error instanceof CommandError ? error.errorName : undefined;
}
