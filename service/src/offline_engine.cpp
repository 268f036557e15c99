/*
 * Answers the application's own chat prompts without a remote model. offlineChat classifies the
 * messages and parses the user text into the matching input. It then hands that input to the
 * decision, relation, weekly-review or compile builder, each of which returns JSON or Markdown
 * built from term counts and overlaps in the prompt. Only the account's page-title index crosses
 * requests: a decision prompt stores its listed pages in PageTitleMemory, and a later compile for
 * the same account recalls them. Unrecognised prompts end in ApiError 422.
 */
#include "offline_engine.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "api_error.hpp"
#include "auth_rules.hpp"
#include "keywords.hpp"
#include "text_terms.hpp"

namespace tessaron::service {
namespace {

using nlohmann::json;

std::string lowerAscii(std::string s) {
  // The unsigned char cast keeps negative UTF-8 bytes from reaching tolower, whose argument must
  // fit unsigned char or be EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return s;
}

// The replace handler turns invalid UTF-8 from page text into replacement characters instead of
// letting dump throw.
std::string dumpJson(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Rounds to two decimals: 0.456 becomes round(45.6) / 100 = 0.46.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

std::string offlineDecision(const DecisionInput& in) {
  // Keeps only CJK characters and ASCII letters and digits after lower-casing, so "Rust  Notes!"
  // and "rust-notes" both become "rustnotes" and count as one title.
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
    // An empty normalised new title never matches, so two punctuation-only titles are not treated
    // as equal.
    const bool sameTitle = !newTitle.empty() && normalise(p.title) == newTitle;
    const double titleSim = jaccard(newTitleTerms, termSet(p.title));
    const auto pageTerms = termSet(p.content);
    // The page excerpt is short, so ask how much of it the new text repeats.
    const double overlap = pageTerms.empty() || newTerms.empty() ? (sameTitle ? 1.0 : 0.0) : coverage(pageTerms, newTerms);
    // Two routes to a merge. Same normalised title needs at least half the page's terms repeated;
    // title terms 80% similar need 70%. So titleSim 0.9 with overlap 0.6 does not merge.
    const bool nearDuplicate = (sameTitle && overlap >= 0.5) || (titleSim >= 0.8 && overlap >= 0.7);
    // Strict > keeps the earliest page when overlaps tie.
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
  // Overlap is reported as a whole percent: 0.734 becomes lround(73.4) = 73.
  return dumpJson({{"action", "merge"},
                   {"targetPageId", best->id},
                   {"reason", "离线引擎:与已有页面《" + best->title + "》标题相同且内容重合约 " +
                                  std::to_string(static_cast<int>(std::lround(bestOverlap * 100))) + "%,视为同一主题"}});
}

std::string offlineRelations(const RelationInput& in) {
  std::string newText = in.title;
  for (const auto& t : in.tags) newText += " " + t;
  for (const auto& k : in.keyPoints) newText += "\n" + k;
  const auto newTerms = keywordSet(newText);
  struct Scored {
    const RelationCandidate* c;
    double confidence;
    std::vector<std::string> shared;
  };
  std::vector<Scored> scored;
  for (const auto& c : in.candidates) {
    const auto candTerms = keywordSet(c.title + "\n" + c.preview);
    // Skipping empty term sets also keeps the cosine denominator below from being zero.
    if (newTerms.empty() || candTerms.empty()) continue;
    std::vector<std::string> shared;
    for (const auto& t : newTerms) {
      if (candTerms.count(t)) shared.push_back(t);
    }
    // 检查 inside 检查点 is the same shared word, counted once.
    std::vector<std::string> distinct;
    for (const auto& t : shared) {
      // A shared term contained in a longer shared term is dropped, so only the longest form is
      // counted.
      if (std::none_of(shared.begin(), shared.end(),
                       [&](const std::string& o) { return o.size() > t.size() && o.find(t) != std::string::npos; })) {
        distinct.push_back(t);
      }
    }
    shared = std::move(distinct);
    bool tagHit = false;
    for (const auto& tag : in.tags) {
      // Byte substring search, case-sensitive, over title and preview joined without a separator.
      if (!tag.empty() && (c.title + c.preview).find(tag) != std::string::npos) tagHit = true;
    }
    // A candidate needs two distinct shared terms, or one tag hit, to be scored.
    if (shared.size() < 2 && !tagHit) continue;
    // Cosine similarity of the two term sets, mapped onto the "related" range; the
    // confidence reports measured overlap only.
    const double cosine = static_cast<double>(shared.size()) /
                          std::sqrt(static_cast<double>(newTerms.size()) * static_cast<double>(candTerms.size()));
    // Confidence is 0.25 + cosine, plus 0.1 on a tag hit, capped at 0.85. With 3 shared terms and
    // sets of 9 and 16: 3 / sqrt(144) = 0.25, giving 0.50, or 0.60 with a tag.
    const double confidence = round2(std::min(0.85, 0.25 + cosine + (tagHit ? 0.1 : 0.0)));
    // Without a tag hit this only rejects cosine below about 0.05; a tag hit alone already gives
    // at least 0.35.
    if (confidence < 0.30) continue;
    // The score above used every shared term; only the first five are kept for the reason text.
    if (shared.size() > 5) shared.resize(5);
    scored.push_back({&c, confidence, shared});
  }
  // The stable sort keeps candidate order among equal confidences; only the top three are emitted.
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.confidence > b.confidence; });
  json rel = json::array();
  for (std::size_t i = 0; i < scored.size() && i < 3; ++i) {
    std::string why = "离线引擎:标题/摘要共有词项 ";
    for (std::size_t k = 0; k < scored[i].shared.size(); ++k) why += (k ? "、" : "") + scored[i].shared[k];
    // A tag-only match has no shared terms, so the term list is replaced by the tag-mention
    // reason.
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
  // Each of up to 12 salient terms is counted once per entry containing it, so the count is a
  // number of days, not of occurrences.
  for (const auto& term : salientTerms("", all, 12)) {
    for (const auto& e : in.entries) {
      if (e.text.find(term) != std::string::npos) ++days[term];
    }
  }
  std::vector<std::pair<std::string, int>> recurring;
  for (const auto& [t, n] : days) {
    if (n >= 2) recurring.emplace_back(t, n);
  }
  // std::map yields terms alphabetically, and the stable sort keeps that order among equal day
  // counts.
  std::stable_sort(recurring.begin(), recurring.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

  // The date range takes the first and last entries in the order given; nothing here sorts by
  // date.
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

std::string offlineChat(const std::vector<ChatMessage>& messages, const OfflineContext& context) {
  const bool memory = context.titles && !context.accountId.empty();
  // The ticket is taken on arrival, before parsing. A decision that arrived earlier but stores
  // later therefore cannot overwrite a newer one.
  const std::uint64_t ticket = memory ? context.titles->ticket() : 0;
  const std::string user = userText(messages);
  switch (classifyPrompt(messages)) {
    case PromptKind::PageCompile: {
      // The shared_ptr keeps the recalled index alive through the compile even if a concurrent
      // remember replaces the slot.
      const auto known = memory ? context.titles->recall(context.accountId) : nullptr;
      return offlineCompile(parseCompileInput(user), known.get());
    }
    case PromptKind::IngestDecision: {
      DecisionInput in = parseDecisionInput(user);
      if (memory) {
        std::vector<KnownPage> pages;
        pages.reserve(in.pages.size());
        // Only title and slug are remembered; ids and content excerpts are not.
        for (const auto& p : in.pages) pages.push_back({p.title, p.slug});
        context.titles->remember(context.accountId, ticket, std::move(pages));
      }
      return offlineDecision(in);
    }
    case PromptKind::RelationAnalysis: return offlineRelations(parseRelationInput(user));
    case PromptKind::WeeklyReview: return offlineWeeklyReview(parseReviewInput(user));
    case PromptKind::Unknown: break;
  }
  // PromptKind::Unknown leaves the switch and reaches this refusal.
  throw ApiError(422, kOfflineRefusal);
}

}  // namespace tessaron::service
