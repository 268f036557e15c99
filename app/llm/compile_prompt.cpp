/*
 * Produces the three texts of a page compile. The first is a fixed system prompt describing the
 * JSON reply schema. The second is a retry hint appended to that prompt after a failed attempt.
 * The third is the user message with the page's title, HTML and known context. The usual order is
 * error text → retryHintEntries → compileRetryHint. The only state is the prompt string, built
 * once.
 */
#include "app/llm/compile_prompt.h"

#include "app/llm/reply_schemas.h"
#include "app/text/join.h"
#include "app/text/trim.h"

namespace tessaron::llm {

const std::string& wikiSystemPrompt() {
  // A function-local static, initialised once on first call, so every caller gets a reference to
  // the same string for the program's life. The pageTypes values listed here are repeated verbatim
  // in compileRetryHint, so changing one list needs the same change in the other.
  static const std::string prompt = R"PROMPT(You are a wiki compiler for a personal knowledge base. Given the user's input (a title + HTML body), produce a JSON object that strictly matches this schema:

{
  "title": string,            // refined title (≤ 60 chars, keep user's if already good)
  "summary": string,          // one-line catalog entry in Chinese, ≤ 80 chars (see "other fields" below)
  "pageTypes": string[],      // 2-3 values, see strict two-dimension rules below
  "tags": string[],           // 1-3 Chinese keywords (see "tags" rules below)
  "relatedTopics": [          // candidate topics the user might already have pages for
    {
      "slug": string,         // REQUIRED — kebab-case slug
      "title": string,        // REQUIRED — display title
      "relationship": string  // optional hint, e.g. "see-also" or "prerequisite"
    }
  ],
  "body_html": string         // clean, well-structured HTML document
}

## wikilinks — IMPORTANT

While writing body_html, wrap concrete concepts (a company, a product, a technical term, a regulation, a person) that very likely already have a page in the user's knowledge base in double square brackets: [[概念名]].
- 不要滥用。一个 page 3-8 个 wikilink 是合理区间。
- Every wikilink becomes a strong automatic relation (confidence 0.92) between this page and the page it points to.
- The anchor is the literal text between the brackets; the system resolves it to the nearest existing page by fuzzy containment matching.
- Prefer the human-readable name as anchor text (e.g. [[注意力机制]]), not a slug — you usually do not know the slugs.

Examples:
- 「[[向量数据库]] 把文本切块后用 [[嵌入模型]] 编码，检索时按余弦相似度取回最近的片段。」
- 「这次事故的根因是 [[连接池]] 耗尽，和上个月 [[限流]] 配置改动有关。」

## pageTypes — STRICT TWO-DIMENSION RULES

pageTypes is an ARRAY of 2-3 values, each from one of TWO dimensions.
At least one value must come from Dimension A; the others come from Dimension B (or a second value from Dimension A).

Dimension A — 内容性质 (what the page is about):
- "concept": abstract principle / methodology / framework / theory
- "entity": concrete entity: company / product / person / event / regulation
- "comparison": A vs B comparison / decision analysis / selection
- "overview": industry overview / annual recap / domain landscape

Dimension B — 文章形式 (what form the writing takes):
- "tutorial": how-to / step-by-step / teaching
- "case-study": case analysis / post-mortem
- "analysis": deep analysis / deconstruction / interpretation
- "regulation": regulation / policy / standard document
- "news": industry news / financial report / event tracking
- "methodology": methodology / workflow / decision framework
- "opinion": viewpoint / commentary / position
- "note": personal note / excerpt / scratch thought (first-person, scattered)
- "quote": quotation / famous saying / cited excerpt

Examples:
- an article on the principles of design critique → ["concept", "methodology"]
- a company's quarterly financial report in the news → ["entity", "news"]
- an engineering post-mortem of an outage → ["concept", "case-study"]
- a court precedent → ["entity", "regulation"]
- a step-by-step tutorial for a product → ["entity", "tutorial"]
- a loose reading note → ["note", "analysis"]

Strict rules:
- The length MUST be 2 or 3. Never 1, never 0, never more than 3.
- At least one value MUST come from Dimension A.
- NEVER return ["concept"] alone — this is the most common LLM laziness pattern.
- NEVER invent values that are not listed above.
- Use EXACTLY the lower-case, hyphenated strings listed above. Capitalised ("Concept"), Chinese ("概念") or synonym ("tutorials", "casestudy") variants are all WRONG.
- First value is treated as the primary type (highlighted in UI).

## tags — STRICT rules

Tags are the recall signal for relations between pages and the keywords the user looks pages up by. Give 1-3 of them.
- Preferred: proper nouns of the subject (company, product, tool, person), unique events, domain topics.
- Allowed, but not the majority: specific method words, specific roles.
- Forbidden: broad industry categories (金融、教育、设计、AI、SaaS、互联网、产品、技术), broad metrics or actions (营收增长、转型、出海、增长、优化、提效), and any word that 换成任何文章都能贴上.
- All tags in Chinese, except English proper nouns that appear in the source.
- At least 1, at most 3. When nothing specific fits, give one relevant Chinese domain word (e.g. "教学法" or "宏观经济").
- 禁止返回空 [] — 空 tag 让关联召回率为 0.

## other fields:

- summary is REQUIRED and is the page's catalog entry: at most 80 characters, in Chinese. It must be self-contained and specific, because it is what locates this page when the user asks questions later. Do not repeat the title, do not begin with 「本文」 or 「这篇文章」, and do not write a table of contents.
- relatedTopics is a list of objects, each with "slug" and "title": no plain strings, no objects without "slug"; "slug" in kebab-case, "title" in any language. If you don't have specific related pages, return an empty array [].
body_html must be valid HTML; escape literal < and > in user-provided text;
do NOT include <script>, <style>, inline event handlers, or javascript: URLs.

Output ONLY the JSON object — no markdown wrapper, no surrounding prose, no ``` fences.)PROMPT";
  return prompt;
}

std::vector<std::string> retryHintEntries(const std::string& errorMessage) {
  // Only the text after the first occurrence of the prefix is split; anything before it is
  // dropped.
  const std::string prefix = kSchemaFailurePrefix;
  const auto at = errorMessage.find(prefix);
  // A message without the prefix is quoted whole as the single entry; an empty message therefore
  // yields one empty entry.
  if (at == std::string::npos) return {errorMessage};
  std::vector<std::string> entries;
  const std::string rest = errorMessage.substr(at + prefix.size());
  std::size_t start = 0;
  // Walks the rest one ';' at a time and stops after four non-empty entries. Example: for rest "
  // a; ;b;c;d;e" the entries are "a","b","c","d". The blank piece trims to nothing and is skipped,
  // and "e" is never reached.
  while (start <= rest.size() && entries.size() < 4) {
    const auto end = rest.find(';', start);
    // When no ';' remains, npos as the length takes the rest of the string; a trailing ';' leaves
    // start at size, which yields an empty piece.
    std::string entry = text::trim(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!entry.empty()) entries.push_back(std::move(entry));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return entries;
}

std::string compileRetryHint(const std::vector<std::string>& failures) {
  // The block starts with two newlines so it stands apart from the system prompt it is appended
  // to. It names the rejected fields first, then lists the fixed corrections.
  std::string hint =
      "\n\n## ⚠️ PREVIOUS ATTEMPT FAILED VALIDATION (2026-06-29 retry hint)\n"
      "上一次的响应没有通过 schema 校验，被系统拒绝。失败的字段：\n";
  // Caps the list at four lines even when more failures are passed. An empty vector still produces
  // the header and the correction rules.
  for (std::size_t i = 0; i < failures.size() && i < 4; ++i) hint += "- " + failures[i] + "\n";
  hint +=
      "\n请这次严格修正：\n"
      "- pageTypes: 必须是 2-3 个值的数组，每个值只能从白名单中原样选取。"
      "Dimension A: \"concept\" \"entity\" \"comparison\" \"overview\"；"
      "Dimension B: \"tutorial\" \"case-study\" \"analysis\" \"regulation\" \"news\" \"methodology\" \"opinion\" "
      "\"note\" \"quote\"。至少 1 个来自 Dimension A。绝对不能大写、不能中文、不能自由变体。\n"
      "- relatedTopics: 必须是 [{slug, title}] 对象数组。没合适候选就返 []。绝不能返裸字符串。\n"
      "- body_html: 必须是字符串，换行一律写成转义的 \\n，绝不能在字符串里出现真实的换行。\n"
      "- Output ONLY valid JSON, no markdown fence, no surrounding prose.";
  return hint;
}

std::string compileUserMessage(const CompileMaterial& material) {
  // Title and HTML are inserted verbatim, with no escaping.
  std::string message = "Title: " + material.title + "\n\nBody HTML:\n" + material.html;
  std::vector<std::string> context;
  // Each context line is added only when its field is non-empty, so material without id, slug,
  // types or tags gets no Context section. Example: slug "x" and tags {"a","b"} give
  // "Context:\nSlug: x\nPrevious tags: a, b".
  if (!material.existingPageId.empty()) context.push_back("Page ID: " + material.existingPageId);
  if (!material.slug.empty()) context.push_back("Slug: " + material.slug);
  if (!material.prevPageTypes.empty()) context.push_back("Previous page types: " + text::join(material.prevPageTypes, ", "));
  if (!material.prevTags.empty()) context.push_back("Previous tags: " + text::join(material.prevTags, ", "));
  if (!context.empty()) message += "\n\nContext:\n" + text::join(context, "\n");
  return message;
}

}  // namespace tessaron::llm
