import { useEffect, useState } from "react";
import { invoke, type ResultOf } from "../api/commands";
import { Pill, type PillTone } from "../kit";

export type PageTypeInfo = ResultOf<"store.pageTypeCatalogue">[number];

// The page types never change while the application runs: read once, shared.
let catalogue: Promise<PageTypeInfo[]> | null = null;
function loadCatalogue(): Promise<PageTypeInfo[]> {
  if (!catalogue) {
    catalogue = invoke("store.pageTypeCatalogue").catch((e: unknown) => {
      catalogue = null;
      throw e;
    });
  }
  return catalogue;
}

export function usePageTypes(): PageTypeInfo[] {
  const [types, setTypes] = useState<PageTypeInfo[]>([]);
  useEffect(() => {
    let live = true;
    loadCatalogue().then(
      (t) => live && setTypes(t),
      () => live && setTypes([]),
    );
    return () => {
      live = false;
    };
  }, []);
  return types;
}

const TONES: readonly string[] = ["amber", "neutral", "blue", "green", "red", "sand"];

// One pill per effective type, the first in the primary style; an unknown type shows its key.
export function TypePills({ types }: { types: string[] }) {
  const known = usePageTypes();
  return (
    <>
      {types.map((t, i) => {
        const info = known.find((k) => k.type === t);
        const tone = (info && TONES.includes(info.colour) ? info.colour : "neutral") as PillTone;
        return (
          <Pill key={`${t}-${i}`} tone={tone} primary={i === 0}>
            {info?.label ?? t}
          </Pill>
        );
      })}
    </>
  );
}
