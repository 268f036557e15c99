import { useEffect, useState } from "react";
import { invoke, type ArgsOf, type CommandName, type ResultOf } from "./commands";

// The result of a command that only reads (a display name, a formatted size), for use in
// a component: `fallback` until it answers or when it fails. Runs again when the
// arguments change.
export function useCommandResult<K extends CommandName>(command: K, args: ArgsOf<K>, fallback: ResultOf<K>): ResultOf<K> {
  const [value, setValue] = useState<ResultOf<K>>(fallback);
  const key = JSON.stringify(args);
  useEffect(() => {
    let live = true;
    (invoke as (c: K, a: ArgsOf<K>) => Promise<ResultOf<K>>)(command, JSON.parse(key) as ArgsOf<K>).then(
      (v) => live && setValue(v),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [command, key]);
  return value;
}
