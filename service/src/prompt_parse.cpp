/*
 * Recovers the structured inputs of the application's fixed prompts from chat message text.
 * classifyPrompt picks a PromptKind by looking for fixed phrases in the first system message and
 * the last user message, and the matching parse function then reads that user message. The parsers
 * share a few helpers: lines splits text, section cuts out the lines between two header markers,
 * blocks splits a section at "---" lines, and labelled reads "Label: value" lines. Unrecognised
 * lines are skipped, so malformed input yields empty fields.
 */
#include "prompt_parse.hpp"

#include "auth_rules.hpp"

namespace tessaron::service {
namespace {

bool contains(const std::string& s, const char* needle) { return s.find(needle) != std::string::npos; }

// Splits at '\n' and keeps a trailing empty piece: "a\nb\n" gives ["a", "b", ""], and empty text
// gives [""], so the result is never empty.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Strips the '\r' of CRLF line endings so that prefix and equality checks see the same text
    // either way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Text between the line starting with `from` and the next line starting with `to`
// (or the end); the marker lines themselves are excluded.
std::string section(const std::string& text, const char* from, const char* to) {
  const auto ls = lines(text);
  std::string out;
  bool inside = false;
  for (const auto& l : ls) {
    if (!inside) {
      // Markers match as line prefixes via rfind(..., 0). The `from` line is skipped before the
      // `to` test, so a `to` of "## " still works when `from` itself starts with "## ".
      if (l.rfind(from, 0) == 0) inside = true;
      continue;
    }
    // A null `to` runs the section to the end of the text.
    if (to && l.rfind(to, 0) == 0) break;
    out += l;
    out += '\n';
  }
  return out;
}

// Value after a label such as "标题:" accepting ASCII or full-width colons.
std::optional<std::string> labelled(const std::string& line, const char* label) {
  const std::string l(label);
  // The label must be followed directly by an ASCII or full-width colon, with no space before the
  // colon. The value is trimmed with trimAscii.
  for (const char* colon : {":", "：", ": ", "： "}) {
    const std::string prefix = l + colon;
    if (line.rfind(prefix, 0) == 0) return trimAscii(line.substr(prefix.size()));
  }
  return std::nullopt;
}

std::vector<std::vector<std::string>> blocks(const std::string& sectionText) {
  // Starts with one open block, so lines before the first "---" form block zero and the result is
  // never empty. Callers drop blocks that lack their header line.
  std::vector<std::vector<std::string>> out(1);
  for (const auto& l : lines(sectionText)) {
    if (trimAscii(l) == "---") {
      out.emplace_back();
      continue;
    }
    out.back().push_back(l);
  }
  return out;
}

}  // namespace

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    std::string t = trimAscii(cur);
    if (!t.empty()) out.push_back(t);
    cur.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',') {
      flush();
    } else if (text.compare(i, 3, "，") == 0) {
      flush();
      i += 2;
    } else {
      cur.push_back(text[i]);
    }
  }
  flush();
  return out;
}

std::string userText(const std::vector<ChatMessage>& messages) {
  // Searches from the end, so the most recent user turn wins.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->role == "user") return it->content;
  }
  return {};
}

std::string systemText(const std::vector<ChatMessage>& messages) {
  for (const auto& m : messages) {
    if (m.role == "system") return m.content;
  }
  return {};
}

PromptKind classifyPrompt(const std::vector<ChatMessage>& messages) {
  const std::string sys = systemText(messages);
  const std::string user = userText(messages);
  // The checks run in a fixed order and the first match wins. The final Title/Body HTML test
  // catches compile prompts whose system text lacks the phrase.
  if (contains(sys, "You are a wiki compiler for a personal knowledge base")) return PromptKind::PageCompile;
  if (contains(sys, "负责判断文档应该合并还是创建新页面") || contains(user, "判断应该 merge、append 还是 create")) {
    return PromptKind::IngestDecision;
  }
  if (contains(sys, "知识图谱分析助手") || contains(user, "## 候选已有页面")) return PromptKind::RelationAnalysis;
  if (contains(sys, "整理个人日记的助手")) return PromptKind::WeeklyReview;
  if (user.rfind("Title: ", 0) == 0 && contains(user, "\nBody HTML:")) return PromptKind::PageCompile;
  return PromptKind::Unknown;
}

CompileInput parseCompileInput(const std::string& msg) {
  CompileInput in;
  const std::string marker = "\nBody HTML:\n";
  // When the body marker is missing, the whole message counts as the head.
  const auto bodyPos = msg.find(marker);
  std::string head = bodyPos == std::string::npos ? msg : msg.substr(0, bodyPos);
  // Both "Title: " (7 characters) and "Title:" (6) are accepted. The prefix is cut off and the
  // rest is trimmed.
  if (head.rfind("Title: ", 0) == 0) in.title = trimAscii(head.substr(7));
  else if (head.rfind("Title:", 0) == 0) in.title = trimAscii(head.substr(6));
  if (bodyPos == std::string::npos) return in;
  std::string rest = msg.substr(bodyPos + marker.size());
  // The context block is the last "\n\nContext:\n" whose lines all carry known labels.
  const auto ctxPos = rest.rfind("\n\nContext:\n");
  if (ctxPos != std::string::npos) {
    // 11 is the length of "\n\nContext:\n", so only the lines after the marker are examined.
    const auto ctxLines = lines(rest.substr(ctxPos + 11));
    CompileInput ctx;
    // Fields go into a scratch CompileInput, so nothing is copied into `in` unless every line
    // checks out.
    bool valid = !ctxLines.empty();
    for (const auto& l : ctxLines) {
      if (l.empty()) continue;
      if (auto v = labelled(l, "Page ID")) ctx.pageId = *v;
      else if (auto s = labelled(l, "Slug")) ctx.slug = *s;
      else if (auto t = labelled(l, "Previous page types")) ctx.prevPageTypes = splitList(*t);
      else if (auto g = labelled(l, "Previous tags")) ctx.prevTags = splitList(*g);
      else valid = false;
    }
    // If any non-empty line carries an unknown label, the whole tail stays part of the HTML and
    // the context fields stay empty.
    if (valid) {
      in.pageId = ctx.pageId;
      in.slug = ctx.slug;
      in.prevPageTypes = ctx.prevPageTypes;
      in.prevTags = ctx.prevTags;
      rest = rest.substr(0, ctxPos);
    }
  }
  in.html = rest;
  return in;
}

DecisionInput parseDecisionInput(const std::string& msg) {
  DecisionInput in;
  // The section stops at the next "## " header.
  const std::string info = section(msg, "## 新文档信息", "## ");
  bool inContent = false;
  for (const auto& l : lines(info)) {
    // The title is taken only before the summary label. Once content has started, every later
    // line, even a labelled one, is appended to it.
    if (auto t = labelled(l, "标题"); t && !inContent) {
      in.title = *t;
    } else if (auto c = labelled(l, "内容摘要")) {
      in.content = *c;
      inContent = true;
    } else if (inContent) {
      in.content += "\n" + l;
    }
  }
  in.content = trimAscii(in.content);
  for (const auto& b : blocks(section(msg, "## 已有页面列表", "## 决策规则"))) {
    ExistingPage p;
    bool inPageContent = false;
    for (const auto& l : b) {
      const std::string t = trimAscii(l);
      // A header such as "[p1] Foo" gives id "p1" and title "Foo". Only the first such line in a
      // block counts.
      if (p.id.empty() && !t.empty() && t.front() == '[') {
        const auto close = t.find("] ");
        if (close != std::string::npos) {
          p.id = t.substr(1, close - 1);
          p.title = trimAscii(t.substr(close + 2));
        }
      } else if (auto s = labelled(t, "slug"); s && !inPageContent) {
        p.slug = *s;
      } else if (auto c = labelled(t, "content")) {
        p.content = *c;
        inPageContent = true;
      } else if (inPageContent) {
        // Continuation lines are appended untrimmed, which keeps their indentation. Only the
        // finished content is trimmed.
        p.content += "\n" + l;
      }
    }
    // Blocks without an id line are dropped, including the preamble block before the first "---".
    if (!p.id.empty()) {
      p.content = trimAscii(p.content);
      in.pages.push_back(std::move(p));
    }
  }
  return in;
}

RelationInput parseRelationInput(const std::string& msg) {
  RelationInput in;
  bool inKeyPoints = false;
  // A line starting with "Key Points" switches on collection of the following "- " bullet lines. A
  // Source URL of "(无)" becomes an empty string.
  for (const auto& l : lines(section(msg, "## 新页面信息", "## 候选已有页面"))) {
    if (auto t = labelled(l, "Title")) in.title = *t;
    else if (auto p = labelled(l, "PageTypes")) in.pageTypes = splitList(*p);
    else if (auto g = labelled(l, "Tags")) in.tags = splitList(*g);
    else if (auto u = labelled(l, "Source URL")) in.sourceUrl = *u == "(无)" ? std::string() : *u;
    else if (trimAscii(l).rfind("Key Points", 0) == 0) inKeyPoints = true;
    else if (inKeyPoints && l.rfind("- ", 0) == 0) in.keyPoints.push_back(trimAscii(l.substr(2)));
  }
  for (const auto& b : blocks(section(msg, "## 候选已有页面", "## 输出格式"))) {
    RelationCandidate c;
    for (const auto& l : b) {
      const std::string t = trimAscii(l);
      const auto slugPos = t.find("slug=\"");
      // The header has the form `[1] slug="foo" PageTypes=a, b`, which gives slug "foo" and page
      // types [a, b]. The offsets 6 and 10 are the lengths of `slug="` and "PageTypes=".
      if (c.slug.empty() && !t.empty() && t.front() == '[' && slugPos != std::string::npos) {
        const auto end = t.find('"', slugPos + 6);
        // A header without a closing quote is skipped, and the block then has no slug unless a
        // later line supplies one.
        if (end == std::string::npos) continue;
        c.slug = t.substr(slugPos + 6, end - slugPos - 6);
        const auto typesPos = t.find("PageTypes=", end);
        if (typesPos != std::string::npos) c.pageTypes = splitList(t.substr(typesPos + 10));
      } else if (auto title = labelled(t, "标题")) {
        c.title = *title;
      } else if (auto prev = labelled(t, "内容摘要")) {
        c.preview = *prev;
      }
    }
    // Candidate blocks without a slug are discarded.
    if (!c.slug.empty()) in.candidates.push_back(std::move(c));
  }
  return in;
}

ReviewInput parseReviewInput(const std::string& msg) {
  ReviewInput in;
  // The no-diary marker short-circuits parsing, so no entries are read.
  if (contains(msg, "这一周没有日记内容")) {
    in.empty = true;
    return in;
  }
  DiaryEntry* cur = nullptr;
  for (const auto& l : lines(msg)) {
    const std::string t = trimAscii(l);
    // An entry header is "## " followed by a date key (10 characters, dashes at 4 and 7).
    if (t.rfind("## ", 0) == 0 && t.size() == 13 && t[7] == '-' && t[10] == '-') {
      // The date is the header after "## ". cur is set again right after each push_back, so a
      // reallocation of entries never leaves it dangling.
      in.entries.push_back({t.substr(3), {}});
      cur = &in.entries.back();
      continue;
    }
    // This marker ends collection. The marker line and everything up to the next date header are
    // ignored, as are lines before the first header.
    if (t.rfind("（未纳入本次回顾的日记日期", 0) == 0) cur = nullptr;
    if (cur) cur->text += l + "\n";
  }
  for (auto& e : in.entries) e.text = trimAscii(e.text);
  // A message with headers expected but none found is also reported as empty.
  in.empty = in.entries.empty();
  return in;
}

}  // namespace tessaron::service
