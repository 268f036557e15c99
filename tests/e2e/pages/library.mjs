// Pages for a test, made through the core's own commands.
import { coreOf } from "./core.mjs";

let counter = 0;

export function paragraphs(...lines) {
  return { ops: lines.map((l) => ({ insert: l + "\n" })) };
}

// Creates a live page; `delta` or `html` is the body. Returns the record.
export async function makePage(server, { title, delta, html, types = ["note"], tags = [], id } = {}) {
  counter += 1;
  const args = { id: id ?? `e2e-${Date.now()}-${counter}`, title, llmResponse: { pageTypes: types, tags } };
  if (delta) args.delta = delta;
  else args.html = html ?? `<p>${title} 的正文</p>`;
  return coreOf(server)("store.createPage", args);
}

// Stores relation proposals from a page (confidence 0.3–0.55 makes them pending).
export async function relate(server, source, relations) {
  return coreOf(server)("store.persistRelations", {
    sourceId: source.id,
    sourceTitle: source.title,
    sourceSlug: source.slug,
    relations,
    relationsSource: "llm",
  });
}
