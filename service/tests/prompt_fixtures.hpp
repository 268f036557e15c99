/*
 * Holds the application's prompt texts, as system strings and as builders for user messages, so
 * tests can feed them to the offline engine and check that it recognises each kind. Each user
 * builder joins caller values into fixed text. The decision and relation builders also turn a
 * vector of small structs into a numbered or id-tagged list, with a placeholder when the vector is
 * empty. The fixed text must stay as the client sends it, because the engine recognises prompts by
 * these lines.
 */
#pragma once
// The application's prompts as the client sends them (fixed lines verbatim, the
// explanatory passages shortened), to check that the offline engine recognises them.

#include <string>
#include <vector>

namespace tessaron::service::testing {

// The system prompt for compiling a page mixes English and Chinese lines. Its schema block and
// rule headings are the fixed parts the engine can match.
inline const std::string kCompileSystem =
    "You are a wiki compiler for a personal knowledge base. Given the user's input (a title + HTML body), produce a "
    "JSON object that strictly matches this schema:\n{\n  \"title\": string,  // refined title (≤ 60 chars, keep "
    "user's if already good)\n  \"summary\": string,\n  \"pageTypes\": string[],  // 2-3 values, see strict "
    "two-dimension rules below\n  \"tags\": string[],\n  \"relatedTopics\": [{\"slug\": \"REQUIRED — kebab-case "
    "slug\", \"title\": \"REQUIRED — display title\"}],\n  \"body_html\": string  // clean, well-structured HTML "
    "document\n}\n\n## wikilinks — IMPORTANT\n一个 page 3-8 个 wikilink 是合理区间\n\n## pageTypes — STRICT "
    "TWO-DIMENSION RULES\npageTypes is an ARRAY of 2-3 values, each from one of TWO dimensions.\n\n## tags — STRICT "
    "rules\n禁止返回空 [] — 空 tag 让关联召回率为 0\n\n## other fields:\nsummary is REQUIRED and is the page's "
    "catalog entry\nbody_html must be valid HTML; escape literal < and > in user-provided text;\ndo NOT include "
    "<script>, <style>, inline event handlers, or javascript: URLs.\nOutput ONLY the JSON object — no markdown "
    "wrapper, no surrounding prose, no ``` fences.";

// The context section is added only when the context is non-empty. For example, compileUser("A",
// "<p>x</p>") gives "Title: A\n\nBody HTML:\n<p>x</p>" with no trailing section.
inline std::string compileUser(const std::string& title, const std::string& html, const std::string& context = "") {
  std::string s = "Title: " + title + "\n\nBody HTML:\n" + html;
  if (!context.empty()) s += "\n\nContext:\n" + context;
  return s;
}

inline const std::string kDecisionSystem = "你是知识库管理员,负责判断文档应该合并还是创建新页面。回复必须是有效 JSON。";

// One existing page as it appears in the decision prompt. It is rendered as "[id] title", then its
// slug line and its content line.
struct PageLine {
  std::string id, title, slug, content;
};

// Builds the merge, append or create prompt. The new document's title and content go into the info
// section, followed by the existing pages and the fixed rules and JSON output format.
inline std::string decisionUser(const std::string& title, const std::string& content, const std::vector<PageLine>& pages) {
  std::string list;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // The separator goes before every entry except the first, so two pages give exactly one "---"
    // block between them.
    if (i) list += "\n\n---\n\n";
    list += "[" + pages[i].id + "] " + pages[i].title + "\nslug: " + pages[i].slug + "\ncontent: " + pages[i].content;
  }
  // With no pages the list is replaced by a fixed placeholder rather than left empty.
  if (pages.empty()) list = "(无)";
  return "你是一个知识库管理员。分析用户要摄入的新文档,判断应该 merge、append 还是 create。\n\n## 新文档信息\n标题:" + title +
         "\n内容摘要:" + content + "\n\n## 已有页面列表\n" + list +
         "\n\n## 决策规则\n### 1. merge —— 严格判据(必须同时满足)\n...\n### 3. create(默认)\n**不确定时默认 create**\n\n"
         "## 输出格式\n必须返回有效 JSON:\n{\"action\": \"merge|append|create\", \"targetPageId\": "
         "\"目标页面ID(merge/append 时填写)\", \"reason\": \"判断理由(一句话)\"}";
}

inline const std::string kRelationSystem =
    "你是知识图谱分析助手。回复必须是有效 JSON,格式 {relations:[{slug, relationType, confidence, reason}]}。";

// One candidate page for the relation prompt. types is inserted as given after "PageTypes=", so
// the caller supplies it already formatted.
struct Candidate {
  std::string slug, title, types, preview;
};

inline std::string relationUser(const std::string& title, const std::string& tags, const std::string& keyPoint,
                                const std::vector<Candidate>& cands) {
  std::string list;
  for (std::size_t i = 0; i < cands.size(); ++i) {
    if (i) list += "\n\n---\n\n";
    // Candidates are numbered from 1 using i + 1, so three candidates appear as [1], [2], [3],
    // each with its slug quoted.
    list += "[" + std::to_string(i + 1) + "] slug=\"" + cands[i].slug + "\" PageTypes=" + cands[i].types + "\n标题:" +
            cands[i].title + "\n内容摘要:" + cands[i].preview;
  }
  if (cands.empty()) list = "(无)";
  // The new page's PageTypes and Source URL are fixed text here. Only title, tags and a single key
  // point, written as one bullet, come from the caller.
  return "你是知识图谱分析助手。判断新页面与已有页面的关联关系。\n\n## 真相关判定标准(满足任一条):\n...\n\n"
         "## 关联类型(relationType 字段,只能选以下 5 种):\n...\n\n## 新页面信息\nTitle: " + title +
         "\nPageTypes: concept, analysis\nTags: " + tags + "\nSource URL: (无)\n\nKey Points:\n- " + keyPoint +
         "\n\n## 候选已有页面\n" + list +
         "\n\n## 输出格式\n必须返回有效 JSON:\n{\"relations\": [...]}\n只输出 confidence >= 0.30 的关系。每个 relation 必须给出 reason。";
}

// The weekly review prompt is a system string only; it has no user builder.
inline const std::string kReviewSystem =
    "你是一位整理个人日记的助手。用户会提供他最近一周的日记正文,请写一份**回顾**。\n\n要求:\n- 用中文,Markdown 格式\n"
    "- 开头一句话概括这一周的状态\n- 然后按主题归纳:这周主要在做什么、冒出了什么想法、哪些事情反复出现\n"
    "- 如果某几天内容很少或没写,不要硬凑,直接略过\n- 语气是整理者对整理者,不要煽情,不要建议\"你应该如何\"\n"
    "- 只输出回顾正文,不要加\"以下是回顾\"之类的开场白\n- **只依据给出的正文**。如果标注了某些日期的日记未提供,不要推测那些日期发生了什么,\n"
    "  也不要提及它们 —— 日记是第一人称的,缺口看起来就是\"信息\",很容易脑补";

}  // namespace tessaron::service::testing
