// The offline page compile: title, summary, page types, tags, related topics and a
// cleaned body, all taken from the material itself (see offline_engine.hpp).

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "html_clean.hpp"
#include "keywords.hpp"
#include "offline_engine.hpp"
#include "text_terms.hpp"
#include "wikilinks.hpp"

namespace tessaron::service {
namespace {

using nlohmann::json;

// Limits are counted in code points after decodeUtf8, not in bytes.
constexpr std::size_t kMaxTitleChars = 60;
constexpr std::size_t kMaxSummaryChars = 80;
constexpr std::size_t kMaxWikilinks = 8;  // the compile prompt's "3-8 个 wikilink"

struct GumboDeleter {
  void operator()(GumboOutput* o) const { gumbo_destroy_output(&kGumboDefaultOptions, o); }
};

// validTypes accepts two or three entries from these sets with at least one from dimensionA.
// choosePageTypes returns exactly one of each.
const std::set<std::string>& dimensionA() {
  static const std::set<std::string> s{"concept", "entity", "comparison", "overview"};
  return s;
}
const std::set<std::string>& dimensionB() {
  static const std::set<std::string> s{"tutorial", "case-study", "analysis", "regulation", "news",
                                       "methodology", "opinion", "note", "quote"};
  return s;
}

std::string lowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return s;
}

// Lower-cases only the haystack, so English cues match regardless of case and Chinese cues match
// verbatim. The cue words must themselves be lower case.
bool mentions(const std::string& haystack, std::initializer_list<const char*> words) {
  const std::string l = lowerAscii(haystack);
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return l.find(w) != std::string::npos; });
}

bool validTypes(const std::vector<std::string>& types) {
  if (types.size() < 2 || types.size() > 3) return false;
  bool hasA = false;
  for (const auto& t : types) {
    if (dimensionA().count(t)) hasA = true;
    else if (!dimensionB().count(t)) return false;
  }
  return hasA;
}

// --- Blocks of text ---------------------------------------------------------------

bool startsBlock(GumboTag t) {
  // These tags close the current block. Inline elements such as spans and links fall to default
  // and continue it.
  switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_LI: case GUMBO_TAG_UL:
    case GUMBO_TAG_OL: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_TR: case GUMBO_TAG_TD: case GUMBO_TAG_TH:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_HR:
    case GUMBO_TAG_FIGURE: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_MAIN: case GUMBO_TAG_DT: case GUMBO_TAG_DD:
      return true;
    default:
      return false;
  }
}

bool isHeading(GumboTag t) {
  return t == GUMBO_TAG_H1 || t == GUMBO_TAG_H2 || t == GUMBO_TAG_H3 || t == GUMBO_TAG_H4 || t == GUMBO_TAG_H5 ||
         t == GUMBO_TAG_H6;
}

// Flattens the body into TextBlocks in document order. Text nodes append to the current block,
// while block elements, BR and PRE close it. collect moves its list out, so use each instance for
// one call.
class BlockCollector {
 public:
  std::vector<TextBlock> collect(const GumboNode* body) {
    if (body) walk(body);
    flush();
    return std::move(blocks_);
  }

 private:
  void flush() {
    // Whitespace-only runs are dropped, but a kept block stores its text uncollapsed.
    if (!collapseSpace(current_).empty()) blocks_.push_back({std::move(current_), heading_});
    current_.clear();
  }
  void walk(const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      current_ += node->v.text.text;
      return;
    }
    if (node->type != GUMBO_NODE_ELEMENT || isDroppedElement(node, false)) return;
    const GumboTag tag = node->v.element.tag;
    // Code listings say little a reader would summarise or tag.
    if (tag == GUMBO_TAG_PRE) {
      flush();
      return;
    }
    if (tag == GUMBO_TAG_BR) {
      flush();
      return;
    }
    const bool block = startsBlock(tag);
    // heading_ is restored after the children, so text that follows a heading inside a wider block
    // is not marked as a heading.
    const bool wasHeading = heading_;
    if (block) {
      flush();
      heading_ = isHeading(tag);
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) walk(static_cast<const GumboNode*>(children.data[i]));
    if (block) {
      flush();
      heading_ = wasHeading;
    }
  }

  std::vector<TextBlock> blocks_;
  std::string current_;
  bool heading_ = false;
};

// --- Title and summary ------------------------------------------------------------

// Cut at the last separator before `limit` characters when there is one past the
// middle; the cut text ends without the separator.
std::string cutAtBoundary(const std::u32string& u, std::size_t limit, const std::u32string& separators) {
  // Searches back from limit down to just above limit/2. Example: with limit 60 and a comma at
  // index 40, the cut is 40 characters without the comma. With no separator in indices 30..59, the
  // cut is the full 60.
  std::size_t cut = limit;
  for (std::size_t i = limit; i > limit / 2; --i) {
    if (separators.find(u[i - 1]) != std::u32string::npos) {
      cut = i - 1;
      break;
    }
  }
  return collapseSpace(encodeUtf8(std::u32string_view(u).substr(0, cut)));
}

// The user's title when it is good (non-empty, at most 60 characters); a longer one
// is cut at a separator; without one, the first heading or sentence of the material.
std::string refineTitle(const std::string& given, const std::vector<TextBlock>& blocks) {
  // Falls back in order: the given title, the first heading block, the first sentence of the first
  // block, then a fixed placeholder.
  std::string t = collapseSpace(given);
  if (t.empty()) {
    for (const auto& b : blocks) {
      if (b.heading) {
        t = collapseSpace(b.text);
        break;
      }
    }
  }
  if (t.empty() && !blocks.empty()) {
    const auto sentences = splitSentences(blocks.front().text);
    if (!sentences.empty()) t = sentences.front();
  }
  if (t.empty()) return "未命名档案";
  const auto u = decodeUtf8(t);
  if (u.size() <= kMaxTitleChars) return t;
  return cutAtBoundary(u, kMaxTitleChars, U" ，,：:、-|—（(");
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Drops openings that describe the text instead of its subject ("本文介绍了…").
std::string dropLeadIn(std::string s) {
  // Only the first matching opening at the very start is removed. The verb list applies only after
  // such an opening, so ordinary sentences are untouched.
  static const char* const openings[] = {"本文", "这篇文章", "这篇笔记", "本篇", "这篇"};
  bool opened = false;
  for (const char* o : openings) {
    if (startsWith(s, o)) {
      s = s.substr(std::string(o).size());
      opened = true;
      break;
    }
  }
  if (!opened) return s;
  static const char* const verbs[] = {"主要", "将会", "将", "会", "简要", "详细", "介绍了", "介绍", "讲述了", "讲述",
                                      "讲了", "讨论了", "讨论", "记录了", "记录", "总结了", "总结", "分享了", "分享",
                                      "说明了", "说明", "描述了", "描述", "了", "：", ":", "，", ",", " "};
  // Repeats until no listed prefix matches. For example, after the opening, 主要介绍了： loses 主要, then
  // 介绍了, then the colon.
  for (bool more = true; more;) {
    more = false;
    for (const char* v : verbs) {
      if (startsWith(s, v)) {
        s = s.substr(std::string(v).size());
        more = true;
      }
    }
  }
  return s;
}

std::string summaryFrom(const std::string& title, const std::vector<TextBlock>& blocks) {
  const std::string foldedTitle = lowerAscii(collapseSpace(title));
  // Pass 0 skips headings and pass 1 reads every block. The first acceptable sentence is returned.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& b : blocks) {
      if (b.heading && pass == 0) continue;  // headings only when no paragraph has a sentence
      for (std::string s : splitSentences(b.text)) {
        s = collapseSpace(dropLeadIn(s));
        // A sentence that opens with the title ("Rust 所有权入门：…") keeps only what follows.
        if (!foldedTitle.empty() && startsWith(lowerAscii(s), foldedTitle)) {
          // The match is tested on lower-cased text but cut on the original. Byte offsets agree
          // because ASCII lower-casing keeps every byte length.
          std::string rest = s.substr(foldedTitle.size());
          std::size_t k = 0;
          for (bool more = true; more;) {
            more = false;
            // Separators after the title are skipped in any mix. The remainder replaces the
            // sentence only when at least one separator was found.
            for (const std::string_view sep : {" ", ":", ",", "-", "|", "：", "，", "—", "、"}) {
              if (rest.compare(k, sep.size(), sep) == 0) {
                k += sep.size();
                more = true;
              }
            }
          }
          if (k > 0) s = collapseSpace(rest.substr(k));
        }
        const std::string folded = lowerAscii(s);
        // Skips sentences under 8 characters and those equal to or contained in the title, since
        // they only restate it.
        if (charCount(s) < 8 || folded == foldedTitle || foldedTitle.find(folded) != std::string::npos) continue;
        const auto u = decodeUtf8(s);
        if (u.size() <= kMaxSummaryChars) return s;
        // Cuts to at most 79 code points at a clause separator and appends an ellipsis, keeping
        // the result within 80.
        return cutAtBoundary(u, kMaxSummaryChars - 1, U"，,；;、 ：:") + "…";
      }
    }
  }
  return {};
}

}  // namespace

// Dimension A comes from title cues, then entity cues in the title plus the first 3000 bytes,
// defaulting to concept. Dimension B is tried on the title, then that opening, then the shape of
// the text.
std::vector<std::string> choosePageTypes(const std::string& title, const std::string& text) {
  const std::string head = text.substr(0, std::min<std::size_t>(text.size(), 3000));
  const std::string all = title + "\n" + head;
  std::string a = "concept";
  if (mentions(title, {" vs", "vs.", "对比", "比较", "区别", "异同", "versus"})) a = "comparison";
  else if (mentions(title, {"综述", "概览", "盘点", "年度", "全景", "overview", "landscape", "趋势"})) a = "overview";
  else if (mentions(title, {"公司", "产品", "发布", "财报", "法规", "条例", "《"})) a = "entity";
  else if (mentions(all, {"财报", "发布会", "宣布", "announced", "released"})) a = "entity";

  auto pick = [&](const std::string& s) -> std::string {
    if (mentions(s, {"教程", "如何", "怎么", "步骤", "指南", "入门", "how to", "tutorial", "step-by-step"})) return "tutorial";
    if (mentions(s, {"复盘", "案例", "事故", "post-mortem", "postmortem", "case study"})) return "case-study";
    if (mentions(s, {"法规", "条例", "办法", "规定", "标准", "政策", "法律", "regulation"})) return "regulation";
    if (mentions(s, {"发布", "宣布", "财报", "消息", "新闻", "announced", "released"})) return "news";
    if (mentions(s, {"方法论", "框架", "流程", "原则", "methodology", "framework"})) return "methodology";
    if (mentions(s, {"我认为", "观点", "评论", "看法", "opinion"})) return "opinion";
    return "";
  };
  std::string b = pick(title);
  if (b.empty()) b = pick(head);
  if (b.empty()) {
    const auto u = decodeUtf8(text);
    // Counted in code points: under 300 and opening with a quotation mark gives quote; under 800
    // with at least two 我 gives note; anything else gives analysis.
    const auto firstPerson = static_cast<std::size_t>(std::count(u.begin(), u.end(), U'我'));
    const bool quoted = !u.empty() && (u.front() == U'“' || u.front() == U'「' || u.front() == U'"');
    if (quoted && u.size() < 300) b = "quote";
    else if (u.size() < 800 && firstPerson >= 2) b = "note";
    else b = "analysis";
  }
  return {a, b};
}

std::string offlineCompile(const CompileInput& in, const TitleIndex* knownPages) {
  // The tree must outlive body and the plan, whose spans point at its text nodes. The deleter
  // frees it when offlineCompile returns.
  std::unique_ptr<GumboOutput, GumboDeleter> parsed(
      gumbo_parse_with_options(&kGumboDefaultOptions, in.html.data(), in.html.size()));
  const GumboNode* body = findBody(parsed->root);
  const std::vector<TextBlock> blocks = BlockCollector().collect(body);
  std::string text;
  for (const auto& b : blocks) text += b.text + "\n";

  const std::string title = refineTitle(in.title, blocks);
  // Caller-supplied types win when they pass validTypes.
  const std::vector<std::string> types = validTypes(in.prevPageTypes) ? in.prevPageTypes : choosePageTypes(title, text);

  std::vector<std::string> tags;
  // Keeps up to three non-empty previous tags. Keywords are extracted only when none remain, and
  // 笔记 is the last resort, so tags is never empty.
  for (const auto& t : in.prevTags) {
    if (tags.size() < 3 && !t.empty()) tags.push_back(t);
  }
  if (tags.empty()) tags = extractKeywords(title, blocks, 3);
  if (tags.empty()) tags.push_back("笔记");

  // Anchors the user wrote stay as they are; titles of existing pages become new ones.
  const std::vector<std::string> anchors = wikilinkAnchors(text);
  WikilinkPlan plan;
  // Written anchors use the eight-link budget first, so with 3 anchors at most 5 links are
  // planned. None are planned without a body or a page index.
  if (knownPages && body && anchors.size() < kMaxWikilinks) {
    plan = planWikilinks(body, *knownPages, title, kMaxWikilinks - anchors.size());
  }
  CleanOptions clean;
  if (!plan.spans.empty()) {
    // Replaces output only for text nodes the plan marked. Returning false lets serializeClean
    // write the text normally.
    clean.onText = [&plan](const GumboNode* node, std::string& out) {
      const auto it = plan.spans.find(node);
      if (it == plan.spans.end()) return false;
      out += renderLinkedText(node->v.text.text, it->second);
      return true;
    };
  }
  std::string bodyHtml;
  if (body) {
    const GumboVector& c = body->v.element.children;
    for (unsigned i = 0; i < c.length; ++i) serializeClean(static_cast<const GumboNode*>(c.data[i]), clean, bodyHtml);
  }

  json related = json::array();
  std::set<std::string> relatedTitles;
  // Topics are unique by title and capped at eight. Written anchors get a slug made from their
  // text; planned links keep their page's slug.
  auto addRelated = [&](const std::string& slug, const std::string& t) {
    if (related.size() >= kMaxWikilinks || !relatedTitles.insert(t).second) return;
    related.push_back({{"slug", slug.empty() ? slugify(t) : slug}, {"title", t}});
  };
  for (const auto& a : anchors) {
    if (charCount(a) <= 60) addRelated("", a);
  }
  for (const auto& p : plan.linked) addRelated(p.slug, p.title);

  const json out{{"title", title},
                 {"summary", summaryFrom(title, blocks)},
                 {"pageTypes", types},
                 {"tags", tags},
                 {"relatedTopics", related},
                 {"body_html", bodyHtml}};
  // Invalid UTF-8 is replaced rather than making dump throw.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace tessaron::service
