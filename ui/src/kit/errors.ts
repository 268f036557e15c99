import { CommandError } from "../api/transport";

// The text a screen shows for a failed command: a service refusal's detail (the
// service's own words), else the core's message (which carries the defined texts), or
// the error's own text for anything else.
export function errorText(error: unknown): string {
  if (error instanceof CommandError) {
    if (error.errorName === "ApiException" && typeof error.detail === "string") return error.detail;
    return error.message;
  }
  if (error instanceof Error) return error.message;
  return String(error);
}

export function errorName(error: unknown): string | undefined {
  return error instanceof CommandError ? error.errorName : undefined;
}
