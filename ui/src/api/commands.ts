// The typed map of command names to argument and result types. A renamed field in the
// core must be renamed here too, so the build breaks instead of the user.
import { transport } from "./transport";

export interface FileStat {
  size: number;
  isFile: boolean;
}

export interface StorageLocation {
  activePath: string;
  defaultPath: string;
  hostPresent: boolean;
  resetDisabled: boolean;
  resetConfirmText: string;
  devNote?: string;
  message?: string;
}

export type BootState = "login" | "restore" | "ready";

export interface Commands {
  "api.version": { args: Record<string, never>; result: string };
  "shell.getBootState": { args: Record<string, never>; result: { state: BootState } };
  "fs.fsReadText": { args: { path: string }; result: string | null };
  "fs.fsWriteText": { args: { path: string; text: string }; result: null };
  "fs.fsListFiles": { args: { path: string }; result: string[] };
  "fs.fsStat": { args: { path: string }; result: FileStat | null };
  "fs.fsExists": { args: { path: string }; result: boolean };
  "fs.getActiveLibraryPath": { args: Record<string, never>; result: string };
  "fs.getStorageLocation": { args: Record<string, never>; result: StorageLocation };
  "fs.resetLibraryPathToDefault": { args: Record<string, never>; result: StorageLocation };
  "fs.migrateLibraryTo": {
    args: { pickedParent: string; oldPath: string };
    result: { fileCount: number; totalBytes: number; newPath: string };
  };
}

export type CommandName = keyof Commands;

export function invoke<K extends CommandName>(command: K, args: Commands[K]["args"]): Promise<Commands[K]["result"]> {
  return transport().invoke(command, args) as Promise<Commands[K]["result"]>;
}

export type AppEvent =
  | { name: "pages-changed"; payload: { reason: string; pageId?: string } }
  | { name: "session-expired"; payload: { reason: string } }
  | {
      name: "job";
      payload: { jobId: string; kind: string; stage: string; done: number; total: number; message: string };
    };

export function onEvent(listener: (event: AppEvent) => void): () => void {
  return transport().subscribe((name, payload) => listener({ name, payload } as AppEvent));
}
