/*
 * Implements three stages over wiki pages: locating candidate pages from a catalog, answering a
 * question from page contents, and checking two pages for conflicting claims. Request JSON is
 * validated and truncated by the parse functions. Each stage then has an offline path built on
 * term overlap or number comparison, plus a prompt builder for a chat model. normaliseStageReply
 * reduces the model's JSON reply to the same shape the offline path returns.
 */
#include "wiki_query.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "api_error.hpp"
#include "html_clean.hpp"
#include "keywords.hpp"
#include "text_terms.hpp"

namespace tessaron::service {
namespace {

// A missing or null key gives an empty string, a non-string value is a 422, and strings are cut to
// maxChars code points.
std::string str(const Json& j, const char* key, std::size_t maxChars) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) throw ApiError(422, std::string("字段 ") + key + " 必须是字符串");
  return truncateChars(it->get<std::string>(), maxChars);
}

std::vector<std::string> strList(const Json& j, const char* key, std::size_t maxItems) {
  std::vector<std::string> out;
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return out;
  if (!it->is_array()) throw ApiError(422, std::string("字段 ") + key + " 必须是列表");
  for (const auto& v : *it) {
    // Non-string items are skipped without error; at most maxItems are kept, each cut to 100 code
    // points.
    if (v.is_string() && out.size() < maxItems) out.push_back(truncateChars(v.get<std::string>(), 100));
  }
  return out;
}

std::set<std::string> termsOfList(const std::vector<std::string>& items) {
  std::string joined;
  // The newline keeps the last word of one item from joining the first word of the next.
  for (const auto& i : items) joined += i + "\n";
  return termSet(joined);
}

// Unlike jaccard this count is not normalised, so longer texts can score higher.
std::size_t overlap(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::size_t n = 0;
  for (const auto& x : a) n += b.count(x);
  return n;
}

// The text before the first digit of a sentence, as a comparison key for numbers.
struct NumberClaim {
  std::string key;
  std::string number;
  std::string sentence;
};

std::vector<NumberClaim> numberClaims(const std::string& text) {
  std::vector<NumberClaim> out;
  for (const auto& s : splitSentences(text)) {
    const auto u = decodeUtf8(s);
    std::size_t i = 0;
    while (i < u.size() && !(u[i] >= U'0' && u[i] <= U'9')) ++i;
    // A sentence gives no claim if it has no digit or its first digit lies within the first four
    // code points. This leaves at least four code points of context for the key.
    if (i == u.size() || i < 4) continue;
    std::size_t j = i;
    while (j < u.size() && ((u[j] >= U'0' && u[j] <= U'9') || u[j] == U'.' || u[j] == U',')) ++j;
    // Example: in "The population is 1,200 people." the first digit is at 18, so the key is code
    // points 6 to 17, "pulation is" after trimming, and the number is "1,200".
    const std::size_t keyStart = i > 12 ? i - 12 : 0;
    out.push_back({collapseSpace(encodeUtf8(std::u32string_view(u).substr(keyStart, i - keyStart))),
                   encodeUtf8(std::u32string_view(u).substr(i, j - i)), s});
  }
  return out;
}

}  // namespace

std::vector<CatalogEntry> parseCatalog(const Json& body) {
  const auto it = body.find("catalog");
  if (it == body.end() || !it->is_array()) throw ApiError(422, "locate 需要 catalog 列表");
  if (it->size() > 1000) throw ApiError(422, "catalog 最多 1000 项");
  std::vector<CatalogEntry> out;
  for (const auto& e : *it) {
    if (!e.is_object()) throw ApiError(422, "catalog 的每一项必须是对象");
    // Slug, title and summary are cut to 300, 300 and 1000 code points; tags are capped at 20
    // items and page types at 3.
    CatalogEntry c{str(e, "slug", 300), str(e, "title", 300), str(e, "summary", 1000),
                   strList(e, "tags", 20), strList(e, "pageTypes", 3)};
    if (c.slug.empty()) throw ApiError(422, "catalog 项缺少 slug");
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<QueryPage> parseQueryPages(const Json& body) {
  const auto it = body.find("pages");
  if (it == body.end() || !it->is_array()) throw ApiError(422, "answer 需要 pages 列表");
  // Each page's content is cut to 8000 code points; an entry without a slug is a 422.
  if (it->size() > 20) throw ApiError(422, "pages 最多 20 项");
  std::vector<QueryPage> out;
  for (const auto& p : *it) {
    if (!p.is_object()) throw ApiError(422, "pages 的每一项必须是对象");
    QueryPage q{str(p, "slug", 300), str(p, "title", 300), str(p, "content", 8000)};
    if (q.slug.empty()) throw ApiError(422, "pages 项缺少 slug");
    out.push_back(std::move(q));
  }
  return out;
}

LintPage parseLintPage(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_object()) throw ApiError(422, std::string("lint 需要 ") + key);
  return LintPage{str(*it, "title", 300), str(*it, "summary", 1000), str(*it, "content", 8000)};
}

Json offlineLocate(const std::string& question, const std::vector<CatalogEntry>& catalog) {
  const auto q = termSet(question);
  struct Hit {
    const CatalogEntry* e;
    double score;
  };
  std::vector<Hit> hits;
  for (const auto& e : catalog) {
    // Each shared title term scores 3, each shared tag term 2 and each shared summary term 1. The
    // literal title appearing in the question adds 5. Example: one title term and two tag terms
    // give 7.
    double s = 3.0 * static_cast<double>(overlap(q, termSet(e.title))) +
               2.0 * static_cast<double>(overlap(q, termsOfList(e.tags))) +
               static_cast<double>(overlap(q, termSet(e.summary)));
    // The empty-title check is needed because searching for an empty string always succeeds.
    if (!e.title.empty() && question.find(e.title) != std::string::npos) s += 5.0;
    if (s > 0) hits.push_back({&e, s});
  }
  // A stable sort keeps catalog order among equal scores; entries scoring 0 were never added, and
  // only the first six are returned.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
  Json pages = Json::array();
  for (std::size_t i = 0; i < hits.size() && i < 6; ++i) {
    pages.push_back({{"slug", hits[i].e->slug}, {"title", hits[i].e->title}, {"score", hits[i].score}});
  }
  return Json{{"pages", pages}};
}

Json offlineAnswer(const std::string& question, const std::vector<QueryPage>& pages) {
  const auto q = termSet(question);
  struct Pick {
    std::size_t page, pos;
    std::string sentence;
    std::size_t score;
  };
  std::vector<Pick> picks;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const auto sentences = splitSentences(pages[p].content);
    std::vector<Pick> local;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
      const std::size_t s = overlap(q, termSet(sentences[i]));
      if (s > 0) local.push_back({p, i, sentences[i], s});
    }
    std::stable_sort(local.begin(), local.end(), [](const Pick& a, const Pick& b) { return a.score > b.score; });
    // Each page contributes at most its two best sentences, with ties going to the earlier
    // sentence, so one long page cannot fill every slot.
    for (std::size_t k = 0; k < local.size() && k < 2; ++k) picks.push_back(local[k]);
  }
  std::stable_sort(picks.begin(), picks.end(), [](const Pick& a, const Pick& b) { return a.score > b.score; });
  // The five best overall are kept, then reordered by page and sentence position so the answer
  // reads in document order.
  if (picks.size() > 5) picks.resize(5);
  std::sort(picks.begin(), picks.end(), [](const Pick& a, const Pick& b) {
    return a.page != b.page ? a.page < b.page : a.pos < b.pos;
  });

  Json citations = Json::array();
  std::map<std::size_t, int> indexOf;
  std::string html;
  std::set<std::string> covered;
  for (const auto& pk : picks) {
    // The index argument is computed before insertion, so the first page cited gets 1 and each new
    // page the next number, following the reordered picks.
    auto [it, fresh] = indexOf.try_emplace(pk.page, static_cast<int>(indexOf.size()) + 1);
    if (fresh) citations.push_back({{"slug", pages[pk.page].slug}, {"index", it->second}});
    html += "<p>" + escapeHtml(pk.sentence) + " [" + std::to_string(it->second) + "]</p>";
    const auto t = termSet(pk.sentence);
    covered.insert(t.begin(), t.end());
  }
  const bool found = !picks.empty();
  if (found) {
    html = "<p>以下句子摘自你的档案(离线·抽取式:只摘录原文,不做归纳推理):</p>" + html;
  } else {
    html = "<p>读取的档案里没有找到与这个问题直接相关的句子。</p>";
  }
  std::string all;
  for (const auto& pk : picks) all += pk.sentence + "\n";
  // sufficient requires at least 60% of the question's terms to appear in the picked sentences;
  // for example, 3 of 5 gives 0.6 and passes. The summary comes from the earliest picked sentence,
  // not necessarily the best-scoring one.
  return Json{{"answer_html", html},
              {"citations", citations},
              {"sufficient", found && coverage(q, covered) >= 0.6},
              {"conflicts", Json::array()},
              {"suggested_title", truncateChars(collapseSpace(question), 40)},
              {"suggested_summary", found ? truncateChars(picks.front().sentence, 80) : std::string()},
              {"suggested_tags", found ? salientTerms(question, all, 3) : std::vector<std::string>{}},
              {"suggested_page_types", Json::array({"note"})}};
}

Json offlineLint(const LintPage& a, const LintPage& b) {
  // Only one kind of finding can be substantiated by extraction alone: the same
  // wording followed by different numbers. Both sentences are quoted as evidence.
  Json conflicts = Json::array();
  // The newline stops the summary's last sentence from merging with the content's first.
  const auto claimsB = numberClaims(b.summary + "\n" + b.content);
  for (const auto& ca : numberClaims(a.summary + "\n" + a.content)) {
    for (const auto& cb : claimsB) {
      // Findings are capped at five; once the cap is reached, each remaining inner loop stops
      // immediately.
      if (conflicts.size() >= 5) break;
      // Numbers are compared as text, so "1,200" and "1200" count as different.
      if (ca.key == cb.key && charCount(ca.key) >= 4 && ca.number != cb.number) {
        conflicts.push_back({{"kind", "conflict"},
                             {"severity", "low"},
                             {"topic", ca.key},
                             {"claimA", ca.sentence},
                             {"claimB", cb.sentence},
                             {"suggestion", "两页在同一说法后给出了不同的数字,请对照来源核实哪一个正确或更新。"}});
      }
    }
  }
  return Json{{"conflicts", conflicts}};
}

std::vector<ChatMessage> locatePrompt(const std::string& question, const std::vector<CatalogEntry>& catalog) {
  Json list = Json::array();
  for (const auto& c : catalog) {
    Json e{{"slug", c.slug}, {"title", c.title}};
    // Empty optional fields are left out; slug and title are always written.
    if (!c.summary.empty()) e["summary"] = c.summary;
    if (!c.tags.empty()) e["tags"] = c.tags;
    if (!c.pageTypes.empty()) e["pageTypes"] = c.pageTypes;
    list.push_back(std::move(e));
  }
  // The replace handler substitutes invalid UTF-8 in the dumped catalog instead of throwing;
  // normaliseStageReply later checks the reply shape fixed in the system message.
  return {{"system",
           "你是个人知识库的检索助手。根据用户的问题,从给出的页面目录中挑出最可能包含答案的页面,最多 6 个,"
           "按相关程度从高到低排列。只能选择目录里出现的 slug,不要编造。没有相关页面时返回空列表。\n"
           "只输出 JSON,格式 {\"pages\":[{\"slug\":\"...\"}]},不要输出其他文字。"},
          {"user", "问题:" + question + "\n\n页面目录(JSON):\n" +
                       list.dump(-1, ' ', false, Json::error_handler_t::replace)}};
}

std::vector<ChatMessage> answerPrompt(const std::string& question, const std::vector<QueryPage>& pages) {
  std::string material;
  // Pages are numbered from 1 in input order; the model's [n] markers and citation indexes refer
  // to these numbers.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    material += "[" + std::to_string(i + 1) + "] slug=" + pages[i].slug + " 标题:" + pages[i].title + "\n" +
                pages[i].content + "\n\n";
  }
  return {{"system",
           "你是个人知识库的问答助手。只依据用户提供的档案内容回答问题,不要使用档案以外的知识。"
           "每个论断后用 [n] 标注来源档案的编号。档案之间说法不一致时,在 conflicts 里逐条说明。"
           "材料不足以完整回答时,sufficient 为 false,并只回答能确定的部分。\n"
           "只输出 JSON,格式:{\"answer_html\":\"用 <p>、<ul>、<li>、<strong> 写的回答\","
           "\"citations\":[{\"slug\":\"...\",\"index\":1}],\"sufficient\":true,"
           "\"conflicts\":[{\"description\":\"...\"}],\"suggested_title\":\"适合作为档案标题的短句\","
           "\"suggested_summary\":\"一句话摘要(不超过 80 字)\",\"suggested_tags\":[\"1-3 个关键词\"],"
           "\"suggested_page_types\":[\"从 concept/entity/comparison/overview/tutorial/case-study/analysis/"
           "regulation/news/methodology/opinion/note/quote 中选 2 个\"]}"},
          {"user", "问题:" + question + "\n\n档案:\n" + material}};
}

std::vector<ChatMessage> lintPrompt(const LintPage& a, const LintPage& b) {
  // Page A is rendered before page B, each as labelled title, summary and body blocks, matching
  // the claimA and claimB fields of the reply.
  auto digest = [](const char* label, const LintPage& p) {
    return std::string(label) + " 标题:" + p.title + "\n摘要:" + p.summary + "\n正文:\n" + p.content + "\n\n";
  };
  return {{"system",
           "你是个人知识库的审校助手。比较两篇有关联的档案,找出互相矛盾的说法(conflict)"
           "或一篇中已被另一篇更新的过时说法(outdated)。只报告能从两篇原文中直接引用证据的问题;"
           "没有问题时返回空列表,不要凑数。\n只输出 JSON,格式:{\"conflicts\":[{\"kind\":\"conflict|outdated\","
           "\"severity\":\"high|medium|low\",\"topic\":\"...\",\"claimA\":\"A 页原话\",\"claimB\":\"B 页原话\","
           "\"suggestion\":\"...\"}]}"},
          {"user", digest("页面 A", a) + digest("页面 B", b)}};
}

Json normaliseStageReply(const std::string& stage, const Json& reply) {
  auto strOr = [](const Json& j, const char* k) {
    return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string();
  };
  // Models sometimes wrap the object in the stage name; accept both forms.
  const Json& r = reply.contains(stage) && reply[stage].is_object() ? reply[stage] : reply;
  if (stage == "locate") {
    Json pages = Json::array();
    if (r.contains("pages") && r["pages"].is_array()) {
      for (const auto& p : r["pages"]) {
        // Entries may be bare slug strings or objects with a string slug, and anything else is
        // silently dropped; a missing pages array, however, is a 422.
        if (p.is_string()) pages.push_back({{"slug", p}});
        else if (p.is_object() && p.contains("slug") && p["slug"].is_string()) pages.push_back({{"slug", p["slug"]}});
      }
    } else {
      throw ApiError(422, "模型返回的结果格式异常,请重试一次。");
    }
    return Json{{"pages", pages}};
  }
  if (stage == "answer") {
    if (!r.contains("answer_html") || !r["answer_html"].is_string()) throw ApiError(422, "模型返回的结果格式异常,请重试一次。");
    // Only answer_html is required; sufficient defaults to false.
    Json out{{"answer_html", r["answer_html"]}, {"sufficient", r.value("sufficient", false)}};
    Json cites = Json::array();
    for (const auto& c : r.value("citations", Json::array())) {
      if (c.is_object() && c.contains("slug") && c["slug"].is_string()) {
        // A citation keeps its index only when it is a number; otherwise the index is 0.
        cites.push_back({{"slug", c["slug"]}, {"index", c.contains("index") && c["index"].is_number() ? c["index"] : Json(0)}});
      }
    }
    Json conflicts = Json::array();
    for (const auto& c : r.value("conflicts", Json::array())) {
      // Objects with a string description and bare strings are both accepted and both become a
      // description object.
      if (c.is_object() && c.contains("description") && c["description"].is_string()) conflicts.push_back({{"description", c["description"]}});
      else if (c.is_string()) conflicts.push_back({{"description", c}});
    }
    auto strings = [&](const char* k) {
      Json l = Json::array();
      if (r.contains(k) && r[k].is_array()) {
        for (const auto& v : r[k]) {
          if (v.is_string()) l.push_back(v);
        }
      }
      return l;
    };
    out["citations"] = cites;
    out["conflicts"] = conflicts;
    out["suggested_title"] = strOr(r, "suggested_title");
    out["suggested_summary"] = strOr(r, "suggested_summary");
    out["suggested_tags"] = strings("suggested_tags");
    out["suggested_page_types"] = strings("suggested_page_types");
    return out;
  }
  Json conflicts = Json::array();
  if (!r.contains("conflicts") || !r["conflicts"].is_array()) throw ApiError(422, "模型返回的结果格式异常,请重试一次。");
  for (const auto& c : r["conflicts"]) {
    if (!c.is_object()) continue;
    std::string kind = strOr(c, "kind");
    // Every other stage is handled here as lint. Non-object entries are skipped, unknown kinds
    // become conflict, and missing text fields become empty strings.
    if (kind != "conflict" && kind != "outdated") kind = "conflict";
    conflicts.push_back({{"kind", kind},
                         {"severity", strOr(c, "severity")},
                         {"topic", strOr(c, "topic")},
                         {"claimA", strOr(c, "claimA")},
                         {"claimB", strOr(c, "claimB")},
                         {"suggestion", strOr(c, "suggestion")}});
  }
  return Json{{"conflicts", conflicts}};
}

}  // namespace tessaron::service
