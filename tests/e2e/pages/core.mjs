// Reaches the core of a running `tessaron serve` from the test process, to set up
// libraries and to check what the screens did.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

// invoke(command, args) over the token-authenticated HTTP API.
export function coreOf(server) {
  return async function invoke(command, args = {}) {
    const res = await fetch(server.origin + "/invoke", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Tessaron-Token": server.token },
      body: JSON.stringify({ command, args }),
    });
    const body = await res.json();
    if (body.error) throw new Error(`${command}: ${body.error.message}`);
    return body.result;
  };
}

export function libraryDirOf(server) {
  return join(server.dataDir, "library");
}

// A whole page record as the store writes it.
export function pageRecord({ id, slug, title, body = "", tags = [], groupId = null, updatedAt }) {
  return {
    schemaVersion: 2,
    id,
    slug,
    title,
    pageTypes: ["concept"],
    content: { delta: { ops: [{ insert: body + "\n" }] }, text: body },
    summary: "",
    tags,
    related: [],
    mergedFrom: [],
    mergedInto: [],
    outgoingRelations: [],
    unresolvedRelations: [],
    groupId,
    createdAt: updatedAt,
    updatedAt,
    version: 1,
  };
}

// Creates groups (each {name, parent?: name}) through the core and writes pages (each
// {title, slug?, body?, tags?, group?: name}) as files, newest last; then recounts the
// manifest. Returns {groups: name → id, pages: title → record}.
export async function seedLibrary(server, { groups = [], pages = [] }) {
  const invoke = coreOf(server);
  const groupIds = {};
  for (const g of groups) {
    const created = await invoke("store.createGroup", g.parent ? { name: g.name, parentId: groupIds[g.parent] } : { name: g.name });
    groupIds[g.name] = created.id;
  }
  const dir = join(libraryDirOf(server), "pages");
  mkdirSync(dir, { recursive: true });
  const records = {};
  const start = Date.parse("2026-03-01T00:00:00.000Z");
  pages.forEach((p, n) => {
    const record = pageRecord({
      id: `p${n}`,
      slug: p.slug ?? `page-${n}`,
      title: p.title,
      body: p.body,
      tags: p.tags,
      groupId: p.group ? groupIds[p.group] : null,
      updatedAt: new Date(start + n * 60000).toISOString(),
    });
    writeFileSync(join(dir, `${record.id}.json`), JSON.stringify(record, null, 2));
    records[p.title] = record;
  });
  await invoke("store.rebuildManifest");
  return { groups: groupIds, pages: records };
}

// Retries `check` (which throws while the condition does not hold) until it passes or
// `timeout` ms went by; for state the screens change asynchronously.
export async function eventually(check, timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (e) {
      if (Date.now() > end) throw e;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}
