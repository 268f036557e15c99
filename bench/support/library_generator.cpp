/*
 * Writes a synthetic page library to disk from the corpus: JSON page records in pages/ and trash/,
 * plus groups.json, tombstones.json and manifest.json. Random choices come from one mt19937_64
 * seeded with options.seed, and ids come from a SeededRandom derived from the same seed.
 * Generation runs in stages over an in-memory vector of records: groups, pages cut from corpus
 * runs, relations with their inverses, trash and merges, then serialization. The later stages
 * address records by position, so the order of records must not change before they are written.
 * Counts gathered on the way are returned in GeneratedLibrary.
 */
#include "bench/support/library_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/random.h"
#include "app/store/slugs.h"
#include "app/text/trim.h"
#include "app/text/utf16.h"
#include "app/text/utf8.h"

namespace tessaron::bench {
namespace {

namespace stdfs = std::filesystem;

// A run of consecutive paragraphs of one section: the text of one page.
struct Run {
  // document and section index into corpus.documents and that document's sections; the run covers
  // paragraphs [first, first + count).
  std::size_t document = 0;
  std::size_t section = 0;
  std::size_t first = 0;
  std::size_t count = 0;
};

// Body sizes of personal notes vary from a line to a long clipping: log-uniform between
// 150 bytes and 5 kB (median about 870 bytes).
std::size_t targetBytes(std::mt19937_64& rng) {
  // u lies in [0, 1) in steps of 1e-6, and the result is 150 · (5000/150)^u. So u = 0 gives 150, u
  // = 0.5 gives about 866, and u near 1 gives just under 5000.
  const double u = static_cast<double>(rng() % 1000000) / 1e6;
  return static_cast<std::size_t>(150.0 * std::exp(u * std::log(5000.0 / 150.0)));
}

// Every paragraph of the language in exactly one run (consecutive paragraphs of one
// section up to a drawn size), runs in a shuffled order.
std::vector<Run> cutRuns(const Corpus& corpus, const std::string& language, std::mt19937_64& rng) {
  std::vector<Run> runs;
  for (std::size_t d = 0; d < corpus.documents.size(); ++d) {
    const CorpusDocument& doc = corpus.documents[d];
    if (doc.language != language) continue;
    for (std::size_t s = 0; s < doc.sections.size(); ++s) {
      const auto& paragraphs = doc.sections[s].paragraphs;
      for (std::size_t first = 0; first < paragraphs.size();) {
        const std::size_t want = targetBytes(rng);
        // Paragraphs are taken until their size reaches want, always at least one, so a paragraph
        // larger than want forms a run alone. With want 500 and paragraphs of 300, 400 and 200
        // bytes, the run takes the first two (700 bytes), and the next run starts at the third.
        std::size_t count = 0, bytes = 0;
        while (first + count < paragraphs.size() && (count == 0 || bytes < want)) bytes += paragraphs[first + count++].size();
        runs.push_back(Run{d, s, first, count});
        first += count;
      }
    }
  }
  // Shuffling means that pages taken in order come from mixed documents rather than walking one
  // manual after another.
  std::shuffle(runs.begin(), runs.end(), rng);
  return runs;
}

// Once the corpus is used up: a window of a section with other bounds than the runs had.
Run recombinedRun(const Corpus& corpus, const std::vector<Run>& runs, std::mt19937_64& rng) {
  // Picks the section of a random run and a random start within it, then grows the window exactly
  // as cutRuns does. Its text may overlap paragraphs already used.
  const Run& base = runs[rng() % runs.size()];
  const auto& paragraphs = corpus.documents[base.document].sections[base.section].paragraphs;
  Run run = base;
  run.first = rng() % paragraphs.size();
  const std::size_t want = targetBytes(rng);
  std::size_t bytes = 0;
  run.count = 0;
  while (run.first + run.count < paragraphs.size() && (run.count == 0 || bytes < want)) bytes += paragraphs[run.first + run.count++].size();
  return run;
}

// The first few words of a paragraph, for a title: 12 characters of Chinese text, or
// up to 6 words of English.
std::string openingWords(const std::string& paragraph, const std::string& language) {
  // Chinese titles take 12 code points. English titles take characters up to the sixth space and
  // stop once 60 bytes are reached: "a b c d e f g" gives "a b c d e f".
  if (language == "zh") return text::trimWellFormed(text::codePointPrefix(paragraph, 12));
  std::string out;
  int words = 0;
  for (std::size_t i = 0; i < paragraph.size() && words < 6 && out.size() < 60; ++i) {
    if (paragraph[i] == ' ') ++words;
    if (words < 6) out.push_back(paragraph[i]);
  }
  return text::trimWellFormed(out);
}

// Each forward type has an inverse in kInverse, written on the target page; related is its own
// inverse.
const std::vector<std::string> kForward = {"related", "builds_on", "contrasts", "depends_on", "implements"};
const std::map<std::string, std::string> kInverse = {{"related", "related"},
                                                     {"builds_on", "extends"},
                                                     {"contrasts", "contrasted_by"},
                                                     {"depends_on", "required_by"},
                                                     {"implements", "implemented_as"}};
const std::vector<std::string> kTypes = {"concept",  "entity", "comparison",  "overview", "tutorial", "case-study", "analysis",
                                         "regulation", "news", "methodology", "opinion",  "note",     "quote"};

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Dumps with two-space indentation. Invalid UTF-8 is replaced instead of making nlohmann's dump
// throw.
std::string dump(const Json& j) { return j.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace); }

}  // namespace

GeneratedLibrary generateLibrary(const std::string& libraryPath, const GeneratorOptions& options, const Corpus& corpus) {
  GeneratedLibrary result;
  result.path = libraryPath;
  stdfs::create_directories(libraryPath);
  // pages/ and trash/ are emptied on every run. The top-level JSON files are simply overwritten at
  // the end.
  stdfs::remove_all(libraryPath + "/pages");
  stdfs::remove_all(libraryPath + "/trash");
  stdfs::create_directories(libraryPath + "/pages");
  stdfs::create_directories(libraryPath + "/trash");

  std::mt19937_64 rng(options.seed);
  core::SeededRandom ids(options.seed ^ 0x9E3779B97F4A7C15ULL);
  // uniform(0) returns 0 instead of dividing by zero; chance compares against p with a resolution
  // of 1e-6.
  auto uniform = [&](std::size_t n) { return static_cast<std::size_t>(rng() % (n ? n : 1)); };
  auto chance = [&](double p) { return static_cast<double>(rng() % 1000000) / 1e6 < p; };

  // Groups: per language and manual section a root, below it topic groups, some nested.
  const std::int64_t twoYears = 730LL * 86400000LL;
  Json groups = Json::array();
  std::vector<std::string> groupIds;
  std::vector<int> groupDepth;
  // order counts the existing groups with the same parent, so siblings are numbered 0, 1, 2… in
  // creation order. createdAt falls within about 500 days after nowMs minus two years, in half-day
  // steps.
  auto addGroup = [&](const std::string& name, const Json& parent, int depth) {
    Json g;
    g["id"] = ids.uuidV4();
    g["name"] = name;
    g["parentId"] = parent;
    int order = 0;
    for (const auto& other : groups) order += other["parentId"] == parent ? 1 : 0;
    g["order"] = order;
    const std::string t = core::formatIsoUtc(options.nowMs - twoYears + static_cast<std::int64_t>(uniform(1000)) * 86400000LL / 2);
    g["createdAt"] = t;
    g["updatedAt"] = t;
    groups.push_back(g);
    groupIds.push_back(g["id"].get<std::string>());
    groupDepth.push_back(depth);
    return groupIds.back();
  };
  // The two fixed root groups hold indices 0 and 1. Template pages go to index 0, and ordinary
  // pages are assigned only from index 2 on.
  addGroup("模板", nullptr, 0);
  addGroup("日记", nullptr, 0);
  // An explicit groupCount is raised to at least 3. Otherwise the count is pageCount/50 clamped to
  // 8–400, e.g. 10000 pages give 200 groups.
  const std::size_t wantedGroups =
      options.groupCount > 0 ? std::max<std::size_t>(options.groupCount, 3) : std::clamp<std::size_t>(options.pageCount / 50, 8, 400);
  while (groupIds.size() < wantedGroups) {
    const std::size_t pick = uniform(groupIds.size());
    // The first ten groups are roots, and so is the result of picking a depth-3 group or one of
    // the two fixed roots. Each such root is named after a random document's collection. Any other
    // pick gets a child named after a document, one level deeper, so depth never exceeds 3.
    if (groupIds.size() < 10 || groupDepth[pick] >= 3 || pick < 2) {
      const auto& doc = corpus.documents[uniform(corpus.documents.size())];
      addGroup(doc.language == "zh" ? doc.collection + "笔记" : "Notes on " + doc.collection, nullptr, 0);
    } else {
      const auto& doc = corpus.documents[uniform(corpus.documents.size())];
      addGroup(doc.name, groupIds[pick], groupDepth[pick] + 1);
    }
  }
  result.groups = groupIds.size();

  // Pages: runs of 1–3 paragraphs of one section, Chinese and English alternating.
  const std::vector<Run> zhRuns = cutRuns(corpus, "zh", rng);
  const std::vector<Run> enRuns = cutRuns(corpus, "en", rng);
  // zhNext and enNext consume runs from the front of each list, and zhEnd and enEnd from the back.
  std::size_t zhNext = 0, enNext = 0;
  // Bilingual pages take their second-language paragraph from the end of the other list,
  // so that paragraph is not used again either.
  std::size_t zhEnd = zhRuns.size(), enEnd = enRuns.size();

  std::vector<Json> records;
  records.reserve(options.pageCount);
  std::unordered_map<std::string, int> slugUse;
  std::unordered_set<std::string> takenSlugs;
  std::vector<std::size_t> sampleSlots;
  for (std::size_t i = 0; i < options.pageCount; ++i) {
    const bool zhLeft = zhNext < zhEnd, enLeft = enNext < enEnd;
    Run run;
    bool reused = false;
    // Even pages prefer Chinese and odd pages English. When one list runs out the other fills in,
    // and when both are used up, recombined windows follow.
    if (zhLeft && (i % 2 == 0 || !enLeft)) {
      run = zhRuns[zhNext++];
    } else if (enLeft) {
      run = enRuns[enNext++];
    } else {
      // The corpus is used up: other windows of its sections, each with a paragraph of
      // another document added.
      run = recombinedRun(corpus, i % 2 == 0 && !zhRuns.empty() ? zhRuns : enRuns, rng);
      reused = true;
    }
    const CorpusDocument& doc = corpus.documents[run.document];
    const CorpusSection& sec = doc.sections[run.section];
    std::vector<std::string> paragraphs(sec.paragraphs.begin() + static_cast<std::ptrdiff_t>(run.first),
                                        sec.paragraphs.begin() + static_cast<std::ptrdiff_t>(run.first + run.count));
    std::string title;
    // A run at the very start of a document takes its description as the title. A run at the start
    // of a later section takes "name heading", and any other run adds the opening words of its
    // first paragraph.
    if (run.first == 0 && run.section == 0) title = doc.description;
    else if (run.first == 0) title = doc.name + " " + sec.heading;
    else title = doc.name + " " + sec.heading + (doc.language == "zh" ? "：" : ": ") + openingWords(paragraphs.front(), doc.language);
    // Reused pages always get one random paragraph from a random document appended.
    if (reused) {
      const auto& other = corpus.documents[uniform(corpus.documents.size())];
      const auto& os = other.sections[uniform(other.sections.size())];
      paragraphs.push_back(os.paragraphs[uniform(os.paragraphs.size())]);
      ++result.reusedPages;
    } else if (chance(0.05)) {
      // Takes the last unused run of the other language and lowers that list's end, so the run is
      // never used as a page of its own. Only its first paragraph is added.
      std::size_t& otherEnd = doc.language == "zh" ? enEnd : zhEnd;
      const std::size_t otherNext = doc.language == "zh" ? enNext : zhNext;
      const auto& otherRuns = doc.language == "zh" ? enRuns : zhRuns;
      if (otherEnd > otherNext) {
        const Run& o = otherRuns[--otherEnd];
        paragraphs.push_back(corpus.documents[o.document].sections[o.section].paragraphs[o.first]);
        ++result.bilingualPages;
      }
    }
    result.chinesePages += doc.language == "zh" ? 1 : 0;

    // The delta has the heading text, then a newline carrying header level 2, then the body. text
    // mirrors this, with trailing newlines stripped.
    Json ops = Json::array();
    ops.push_back({{"insert", sec.heading.empty() ? doc.name : sec.heading}});
    ops.push_back({{"insert", "\n"}, {"attributes", {{"header", 2}}}});
    std::string text = sec.heading.empty() ? doc.name : sec.heading;
    std::string bodyText;
    for (const auto& p : paragraphs) bodyText += p + "\n";
    ops.push_back({{"insert", bodyText}});
    text += "\n" + bodyText;
    while (!text.empty() && text.back() == '\n') text.pop_back();

    // slugUse remembers the last suffix tried for each base. The first "ls" stays "ls", the second
    // becomes "ls-2", and the third starts at n = 2 and becomes "ls-3"; takenSlugs keeps every
    // slug unique.
    std::string base = store::slugFromTitle(title);
    std::string slug = base;
    for (int n = slugUse[base] + 1; takenSlugs.count(slug); ++n) {
      slug = base + "-" + std::to_string(n + 1);
      slugUse[base] = n;
    }
    takenSlugs.insert(slug);

    Json types = Json::array();
    types.push_back(kTypes[uniform(kTypes.size())]);
    if (chance(0.3)) types.push_back(kTypes[uniform(kTypes.size())]);
    Json tags = Json::array();
    tags.push_back(doc.collection);
    tags.push_back(doc.name);
    if (chance(0.5)) tags.push_back(doc.language == "zh" ? "手册" : "manual");

    // created falls within the last two years, and updated lies uniformly in [created, nowMs].
    const std::int64_t created = options.nowMs - static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(twoYears));
    const std::int64_t updated = created + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(options.nowMs - created + 1));
    Json rec;
    rec["schemaVersion"] = 2;
    rec["id"] = ids.uuidV4();
    rec["slug"] = slug;
    rec["title"] = title;
    rec["pageTypes"] = types;
    rec["content"] = {{"delta", {{"ops", ops}}}, {"text", text}};
    // On 40% of pages the summary is the first paragraph cut to 160 UTF-16 units.
    if (chance(0.4)) rec["summary"] = text::utf16Prefix(paragraphs.front(), 160);
    rec["tags"] = tags;
    rec["related"] = Json::array();
    rec["mergedFrom"] = Json::array();
    rec["mergedInto"] = Json::array();
    rec["outgoingRelations"] = Json::array();
    rec["unresolvedRelations"] = Json::array();
    // The draw skips the two fixed roots. wantedGroups is never below 3, so at least one group is
    // left to draw from.
    rec["groupId"] = chance(options.groupedShare) ? Json(groupIds[2 + uniform(groupIds.size() - 2)]) : Json(nullptr);
    rec["createdAt"] = core::formatIsoUtc(created);
    rec["updatedAt"] = core::formatIsoUtc(updated);
    rec["version"] = 1 + static_cast<int>(uniform(5));
    records.push_back(std::move(rec));
    // The first sampleTextCount pages fill the slots. After that, page i enters with probability
    // sampleTextCount/(i+1) and replaces a random slot.
    if (sampleSlots.size() < options.sampleTextCount || uniform(i + 1) < options.sampleTextCount) {
      // Reservoir sampling: every page has the same chance to be in the sample.
      if (sampleSlots.size() < options.sampleTextCount) sampleSlots.push_back(i);
      else sampleSlots[uniform(options.sampleTextCount)] = i;
    }
  }
  // A handful of template pages in the template group.
  for (std::size_t i = 0; i < records.size() && i < 5; ++i) records[i * 7 % records.size()]["groupId"] = groupIds[0];

  // Relations: 0–3 forward relations per page, towards pages of the same manual page
  // name when possible (shared tags), otherwise random ones; each gets its inverse twin.
  std::unordered_map<std::string, std::vector<std::size_t>> byTag;
  // Buckets are keyed by tags[1], the document name, so pages cut from the same manual page or
  // HTML file share one.
  for (std::size_t i = 0; i < records.size(); ++i) byTag[records[i]["tags"][1].get<std::string>()].push_back(i);
  // status is "auto" from confidence 0.55 up and "pending" below it. createdAt copies the target's
  // updatedAt.
  auto relation = [&](const Json& target, const std::string& type, double confidence) {
    Json r;
    r["id"] = ids.uuidV4();
    r["targetId"] = target["id"];
    r["targetSlug"] = target["slug"];
    r["targetTitle"] = target["title"];
    r["relationType"] = type;
    r["confidence"] = confidence;
    r["reason"] = "共享主题 " + target["tags"][1].get<std::string>();
    r["status"] = confidence >= 0.55 ? "auto" : "pending";
    r["createdAt"] = target["updatedAt"];
    r["source"] = "llm";
    return r;
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Up to three attempts per page; a draw that lands on the page itself is skipped, so fewer
    // relations may result.
    const std::size_t count = uniform(4);
    for (std::size_t k = 0; k < count; ++k) {
      const auto& siblings = byTag[records[i]["tags"][1].get<std::string>()];
      std::size_t j = siblings.size() > 1 && chance(0.6) ? siblings[uniform(siblings.size())] : uniform(records.size());
      if (j == i) continue;
      const std::string type = kForward[uniform(kForward.size())];
      // Confidence runs from 0.30 to 0.99 in steps of 0.01, and the inverse gets 90% of it. A
      // forward 0.60 ("auto") therefore has an inverse of 0.54 ("pending").
      const double confidence = 0.3 + static_cast<double>(uniform(70)) / 100.0;
      records[i]["outgoingRelations"].push_back(relation(records[j], type, confidence));
      records[j]["outgoingRelations"].push_back(relation(records[i], kInverse.at(type), confidence * 0.9));
      result.relations += 2;
    }
    // About 5% of pages get an unresolved relation whose slug is one of 500 "missing-topic-N"
    // names.
    if (chance(0.05)) {
      Json u;
      u["relationId"] = ids.uuidV4();
      u["attemptedSlug"] = "missing-topic-" + std::to_string(uniform(500));
      u["attemptedTitle"] = u["attemptedSlug"];
      u["source"] = "llm";
      u["relationType"] = "related";
      u["confidence"] = 0.6;
      u["capturedAt"] = records[i]["updatedAt"];
      records[i]["unresolvedRelations"].push_back(u);
    }
  }

  // Trash: a share of the pages; every third of them was absorbed by a merge.
  std::vector<bool> trashed(records.size(), false);
  // trashCount counts attempts; draws that land on an already trashed page are skipped, so fewer
  // pages may be trashed.
  const std::size_t trashCount = static_cast<std::size_t>(static_cast<double>(records.size()) * options.trashShare);
  std::string oldest;
  for (std::size_t k = 0; k < trashCount; ++k) {
    // Indices are drawn from 10 up, so the first ten pages are never trashed; with ten records or
    // fewer nothing is.
    const std::size_t i = 10 + uniform(records.size() > 10 ? records.size() - 10 : 1);
    if (i >= records.size() || trashed[i]) continue;
    trashed[i] = true;
    const std::string deletedAt = core::formatIsoUtc(options.nowMs - static_cast<std::int64_t>(uniform(29)) * 86400000LL);
    records[i]["deletedAt"] = deletedAt;
    if (oldest.empty() || deletedAt < oldest) oldest = deletedAt;
    // Draws 0, 3, 6… also merge the trashed page into a random page that is not yet trashed. Both
    // sides record the same relationId, and the target's keyPoints hold the first 100 UTF-16 units
    // of the source's text.
    if (k % 3 == 0) {
      std::size_t t = uniform(records.size());
      if (trashed[t]) continue;
      Json& target = records[t];
      Json& source = records[i];
      const std::string mergeId = ids.uuidV4();
      Json keyPoints = Json::array();
      keyPoints.push_back(text::utf16Prefix(source["content"]["text"].get<std::string>(), 100));
      target["mergedFrom"].push_back({{"relationId", mergeId},
                                      {"sourceId", source["id"]},
                                      {"sourceSlug", source["slug"]},
                                      {"sourceTitle", source["title"]},
                                      {"mergedAt", deletedAt},
                                      {"keyPoints", keyPoints}});
      source["mergedInto"].push_back({{"relationId", mergeId},
                                      {"sourceId", target["id"]},
                                      {"sourceSlug", target["slug"]},
                                      {"sourceTitle", target["title"]},
                                      {"mergedAt", deletedAt}});
      ++result.merges;
    }
  }

  std::size_t live = 0;
  std::size_t inTrash = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string id = records[i]["id"].get<std::string>();
    // result.bytes sums the serialized size of every record, live or trashed. Each file is named
    // after the page id.
    const std::string text = dump(records[i]);
    result.bytes += text.size();
    if (trashed[i]) {
      writeFile(libraryPath + "/trash/" + id + ".json", text);
      result.trashIds.push_back(id);
      ++inTrash;
    } else {
      writeFile(libraryPath + "/pages/" + id + ".json", text);
      result.liveIds.push_back(id);
      result.liveSlugs.push_back(records[i]["slug"].get<std::string>());
      result.liveTitles.push_back(records[i]["title"].get<std::string>());
      ++live;
    }
  }
  // Sampled pages that ended up in trash are left out, so sampleTexts may hold fewer than
  // sampleTextCount entries.
  for (const std::size_t i : sampleSlots)
    if (!trashed[i])
      result.sampleTexts.push_back(records[i]["title"].get<std::string>() + "\n" +
                                   records[i]["content"]["text"].get<std::string>());
  writeFile(libraryPath + "/groups.json", dump(Json{{"schemaVersion", 1}, {"groups", groups}}));
  // The tombstones file is written with an empty list.
  writeFile(libraryPath + "/tombstones.json", dump(Json{{"schemaVersion", 1}, {"tombstones", Json::array()}}));
  Json manifest;
  manifest["schemaVersion"] = 2;
  manifest["libraryId"] = ids.uuidV4();
  manifest["userId"] = "";
  manifest["createdAt"] = core::formatIsoUtc(options.nowMs - twoYears);
  manifest["updatedAt"] = core::formatIsoUtc(options.nowMs);
  manifest["pageCount"] = live;
  manifest["trashCount"] = inTrash;
  manifest["groupCount"] = groupIds.size();
  manifest["relationCount"] = result.merges * 2;
  if (!oldest.empty()) manifest["trashOldestAt"] = oldest;
  writeFile(libraryPath + "/manifest.json", dump(manifest));
  return result;
}

}  // namespace tessaron::bench
