#include "offline_engine.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "api_error.hpp"
#include "auth_rules.hpp"
#include "html_clean.hpp"
#include "text_terms.hpp"

namespace tessaron::service {
namespace {

using nlohmann::json;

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

bool mentions(const std::string& haystack, std::initializer_list<const char*> words) {
  const std::string l = lowerAscii(haystack);
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return l.find(w) != std::string::npos; });
}

std::string dumpJson(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

double round2(double v) { return std::round(v * 100.0) / 100.0; }

// Title kept when it fits; otherwise cut at 60 characters, preferably at a separator.
std::string refineTitle(const std::string& given, const std::vector<std::string>& sentences) {
  std::string t = collapseSpace(given);
  if (t.empty() && !sentences.empty()) t = sentences.front();
  if (t.empty()) return "未命名档案";
  if (charCount(t) <= 60) return t;
  const auto u = decodeUtf8(t);
  std::size_t cut = 60;
  for (std::size_t i = 60; i > 20; --i) {
    const char32_t c = u[i - 1];
    if (c == U' ' || c == U'，' || c == U'：' || c == U':' || c == U'、' || c == U'-' || c == U'|') {
      cut = i - 1;
      break;
    }
  }
  return collapseSpace(encodeUtf8(std::u32string_view(u).substr(0, cut)));
}

std::string summaryFrom(const std::string& title, const std::vector<std::string>& sentences) {
  for (std::string s : sentences) {
    for (const char* prefix : {"本文", "这篇文章"}) {
      if (s.rfind(prefix, 0) == 0) s = s.substr(std::string(prefix).size());
    }
    s = collapseSpace(s);
    // Very short lines are headings or labels, not a description of the page.
    if (s.empty() || s == title || charCount(s) < 8) continue;
    return truncateChars(s, 80);
  }
  return {};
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

std::vector<std::string> anchorsIn(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while ((pos = text.find("[[", pos)) != std::string::npos) {
    const auto end = text.find("]]", pos + 2);
    if (end == std::string::npos) break;
    std::string a = collapseSpace(text.substr(pos + 2, end - pos - 2));
    if (!a.empty() && charCount(a) <= 60 && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    pos = end + 2;
  }
  return out;
}

}  // namespace

std::vector<std::string> choosePageTypes(const std::string& title, const std::string& text) {
  const std::string all = title + "\n" + text.substr(0, 3000);
  std::string a = "concept";
  if (mentions(title, {" vs", "vs.", "对比", "比较", "区别", "异同", "versus"})) a = "comparison";
  else if (mentions(title, {"综述", "概览", "盘点", "年度", "全景", "overview", "landscape", "趋势"})) a = "overview";
  else if (mentions(title, {"公司", "产品", "发布", "财报", "法规", "条例", "《"})) a = "entity";
  else if (mentions(all, {"财报", "发布会", "宣布", "announced", "released"})) a = "entity";

  std::string b;
  auto pick = [&](const std::string& s) {
    if (mentions(s, {"教程", "如何", "怎么", "步骤", "指南", "入门", "how to", "tutorial", "step-by-step"})) return "tutorial";
    if (mentions(s, {"复盘", "案例", "事故", "post-mortem", "postmortem", "case study"})) return "case-study";
    if (mentions(s, {"法规", "条例", "办法", "规定", "标准", "政策", "法律", "regulation"})) return "regulation";
    if (mentions(s, {"发布", "宣布", "财报", "消息", "新闻", "announced", "released"})) return "news";
    if (mentions(s, {"方法论", "框架", "流程", "原则", "methodology", "framework"})) return "methodology";
    if (mentions(s, {"我认为", "观点", "评论", "看法", "opinion"})) return "opinion";
    return "";
  };
  b = pick(title);
  if (b.empty()) b = pick(text.substr(0, 3000));
  if (b.empty()) {
    const auto u = decodeUtf8(text);
    const auto firstPerson = static_cast<std::size_t>(std::count(u.begin(), u.end(), U'我'));
    const bool quoted = !u.empty() && (u.front() == U'“' || u.front() == U'「' || u.front() == U'"');
    if (quoted && u.size() < 300) b = "quote";
    else if (u.size() < 800 && firstPerson >= 2) b = "note";
    else b = "analysis";
  }
  return {a, b};
}

std::string offlineCompile(const CompileInput& in) {
  const std::string text = htmlToText(in.html);
  const auto sentences = splitSentences(text);
  const std::string title = refineTitle(in.title, sentences);

  std::vector<std::string> types = validTypes(in.prevPageTypes) ? in.prevPageTypes : choosePageTypes(title, text);

  std::vector<std::string> tags;
  for (const auto& t : in.prevTags) {
    if (tags.size() < 3 && !t.empty()) tags.push_back(t);
  }
  if (tags.empty()) tags = salientTerms(title, text, 3);
  if (tags.empty()) tags.push_back("笔记");

  json related = json::array();
  for (const auto& anchor : anchorsIn(text)) {
    if (related.size() >= 8) break;
    related.push_back({{"slug", slugify(anchor)}, {"title", anchor}});
  }

  json out{{"title", title},
           {"summary", summaryFrom(title, sentences)},
           {"pageTypes", types},
           {"tags", tags},
           {"relatedTopics", related},
           {"body_html", cleanHtml(in.html)}};
  return dumpJson(out);
}

std::string offlineDecision(const DecisionInput& in) {
  auto normalise = [](const std::string& s) {
    std::string out;
    for (char32_t c : decodeUtf8(lowerAscii(s))) {
      if (isCjk(c) || (c < 0x80 && std::isalnum(static_cast<int>(c)))) out += encodeUtf8(std::u32string(1, c));
    }
    return out;
  };
  const std::string newTitle = normalise(in.title);
  const auto newTitleTerms = termSet(in.title);
  const auto newTerms = termSet(in.content);
  const ExistingPage* best = nullptr;
  double bestOverlap = 0;
  for (const auto& p : in.pages) {
    const bool sameTitle = !newTitle.empty() && normalise(p.title) == newTitle;
    const double titleSim = jaccard(newTitleTerms, termSet(p.title));
    const auto pageTerms = termSet(p.content);
    // The page excerpt is short, so ask how much of it the new text repeats.
    const double overlap = pageTerms.empty() || newTerms.empty() ? (sameTitle ? 1.0 : 0.0) : coverage(pageTerms, newTerms);
    const bool nearDuplicate = (sameTitle && overlap >= 0.5) || (titleSim >= 0.8 && overlap >= 0.7);
    if (nearDuplicate && overlap > bestOverlap) {
      best = &p;
      bestOverlap = overlap;
    }
  }
  if (!best) {
    return dumpJson({{"action", "create"},
                     {"targetPageId", nullptr},
                     {"reason", "离线引擎:没有找到标题和内容都高度重合的已有页面,创建新页"}});
  }
  return dumpJson({{"action", "merge"},
                   {"targetPageId", best->id},
                   {"reason", "离线引擎:与已有页面《" + best->title + "》标题相同且内容重合约 " +
                                  std::to_string(static_cast<int>(std::lround(bestOverlap * 100))) + "%,视为同一主题"}});
}

std::string offlineRelations(const RelationInput& in) {
  std::string newText = in.title;
  for (const auto& t : in.tags) newText += " " + t;
  for (const auto& k : in.keyPoints) newText += "\n" + k;
  const auto newTerms = termSet(newText);
  struct Scored {
    const RelationCandidate* c;
    double confidence;
    std::vector<std::string> shared;
  };
  std::vector<Scored> scored;
  for (const auto& c : in.candidates) {
    const auto candTerms = termSet(c.title + "\n" + c.preview);
    if (newTerms.empty() || candTerms.empty()) continue;
    std::vector<std::string> shared;
    for (const auto& t : newTerms) {
      if (candTerms.count(t)) shared.push_back(t);
    }
    bool tagHit = false;
    for (const auto& tag : in.tags) {
      if (!tag.empty() && (c.title + c.preview).find(tag) != std::string::npos) tagHit = true;
    }
    if (shared.size() < 2 && !tagHit) continue;
    // Cosine similarity of the two term sets, mapped onto the "related" range; the
    // confidence reports measured overlap only.
    const double cosine = static_cast<double>(shared.size()) /
                          std::sqrt(static_cast<double>(newTerms.size()) * static_cast<double>(candTerms.size()));
    const double confidence = round2(std::min(0.85, 0.25 + cosine + (tagHit ? 0.1 : 0.0)));
    if (confidence < 0.30) continue;
    if (shared.size() > 5) shared.resize(5);
    scored.push_back({&c, confidence, shared});
  }
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.confidence > b.confidence; });
  json rel = json::array();
  for (std::size_t i = 0; i < scored.size() && i < 3; ++i) {
    std::string why = "离线引擎:标题/摘要共有词项 ";
    for (std::size_t k = 0; k < scored[i].shared.size(); ++k) why += (k ? "、" : "") + scored[i].shared[k];
    if (scored[i].shared.empty()) why = "离线引擎:候选页面提到了本页标签";
    rel.push_back({{"slug", scored[i].c->slug},
                   {"relationType", "related"},
                   {"confidence", scored[i].confidence},
                   {"reason", why}});
  }
  return dumpJson({{"relations", rel}});
}

std::string offlineWeeklyReview(const ReviewInput& in) {
  if (in.empty) return "这周没有可回顾的内容";
  std::string all;
  for (const auto& e : in.entries) all += e.text + "\n";
  // Terms that recur across days are the only "themes" an extractive engine can claim.
  std::map<std::string, int> days;
  for (const auto& term : salientTerms("", all, 12)) {
    for (const auto& e : in.entries) {
      if (e.text.find(term) != std::string::npos) ++days[term];
    }
  }
  std::vector<std::pair<std::string, int>> recurring;
  for (const auto& [t, n] : days) {
    if (n >= 2) recurring.emplace_back(t, n);
  }
  std::stable_sort(recurring.begin(), recurring.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

  std::string md = "这一周写了 " + std::to_string(in.entries.size()) + " 天日记(" + in.entries.front().date + " 至 " +
                   in.entries.back().date + ")";
  if (!recurring.empty()) {
    md += ",反复写到";
    for (std::size_t i = 0; i < recurring.size() && i < 3; ++i) md += (i ? "、" : "") + ("「" + recurring[i].first + "」");
  }
  md += "。\n\n";
  if (!recurring.empty()) {
    md += "## 反复出现\n\n";
    for (std::size_t i = 0; i < recurring.size() && i < 5; ++i) {
      md += "- " + recurring[i].first + "(" + std::to_string(recurring[i].second) + " 天提到)\n";
    }
    md += "\n";
  }
  md += "## 各天摘录\n\n";
  for (const auto& e : in.entries) {
    const auto sentences = splitSentences(e.text);
    if (sentences.empty()) continue;  // days without text are skipped, not filled in
    md += "- **" + e.date + "**:" + truncateChars(sentences.front(), 120) + "\n";
  }
  return md;
}

std::string offlineChat(const std::vector<ChatMessage>& messages) {
  const std::string user = userText(messages);
  switch (classifyPrompt(messages)) {
    case PromptKind::PageCompile: return offlineCompile(parseCompileInput(user));
    case PromptKind::IngestDecision: return offlineDecision(parseDecisionInput(user));
    case PromptKind::RelationAnalysis: return offlineRelations(parseRelationInput(user));
    case PromptKind::WeeklyReview: return offlineWeeklyReview(parseReviewInput(user));
    case PromptKind::Unknown: break;
  }
  throw ApiError(422, kOfflineRefusal);
}

}  // namespace tessaron::service
