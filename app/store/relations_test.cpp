/*
 * Exercises the relation store together with merges, lint and the orphan recall, each test
 * building pages in a fresh StoreFixture whose clock it advances by hand. The helpers create pages
 * with a fixed two-paragraph body, read a page file's raw outgoingRelations, and call
 * persistRelations with the title and slug of the stored source page. The tests cover the
 * confidence split and inverse twins, unresolved proposals, confirm and reject, wikilink sync, the
 * merge and split round trip with its manifest counters, the lint report and the fast duplicate
 * grouping checked against a brute-force one, the recall interval, and the related-page listing.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/store/lint.h"
#include "app/store/manifest.h"
#include "app/store/merges.h"
#include "app/store/page_record.h"
#include "app/store/pages.h"
#include "app/store/relations.h"
#include "app/store/test_support.h"

namespace tessaron::store {
namespace {

using testing::kDayMs;
using testing::StoreFixture;

// The body is two paragraphs, "<title> line one" and "line two", which later tests expect as
// keyPoints. Later proposals address these pages by the lower-cased title ("Alpha" as "alpha"), so
// the tests depend on that slug.
void page(StoreFixture& f, const std::string& id, const std::string& title) {
  createPage(f.ctx(), Json{{"id", id}, {"title", title}, {"html", "<p>" + title + " line one</p><p>line two</p>"}});
}

// Reads the raw file, so the relations come back exactly as stored. A page that never had a
// relation yields null, not an empty array, which is why some checks accept either. The file must
// exist, because the optional is dereferenced unchecked.
Json relationsOn(StoreFixture& f, const std::string& id, const char* folder = "pages") {
  return (*f.readJson(std::string(folder) + "/" + id + ".json"))["outgoingRelations"];
}

// The origin becomes relationsSource, and the stored relation's "source" field echoes it; "llm" is
// the default.
Json persist(StoreFixture& f, const std::string& sourceId, Json relations, const char* origin = "llm") {
  auto src = readPageById(f.ctx(), sourceId);
  return persistRelations(f.ctx(), Json{{"sourceId", sourceId}, {"sourceTitle", (*src)["title"]}, {"sourceSlug", (*src)["slug"]},
                                        {"relations", relations}, {"relationsSource", origin}});
}

TEST(Relations, ThresholdSplitAndInverseTwins) {
  StoreFixture f;
  page(f, "s", "Source");
  page(f, "a", "Alpha");
  page(f, "b", "Beta");
  page(f, "c", "Gamma");
  // Both thresholds are inclusive: 0.2 is dropped, 0.55 goes to auto (kAutoThreshold) and 0.3 goes
  // to pending (kPendingThreshold).
  const Json split = splitRelationsByThreshold(Json::array({Json{{"slug", "x"}, {"confidence", 0.2}},
                                                            Json{{"slug", "y"}, {"confidence", 0.55}},
                                                            Json{{"slug", "z"}, {"confidence", 0.3}}}));
  EXPECT_EQ(split["auto"].size(), 1u);
  EXPECT_EQ(split["pending"].size(), 1u);

  // The three proposals fall in three bands: 0.6 is auto, 0.4 is pending and 0.2 is dropped.
  // affectedIds therefore lists the source and then each target that got a twin, in input order,
  // and gamma is absent.
  const Json result = persist(f, "s", Json::array({Json{{"slug", "alpha"}, {"relationType", "builds_on"}, {"confidence", 0.6}},
                                                   Json{{"slug", "beta"}, {"relationType", "builds_on"}, {"confidence", 0.4}},
                                                   Json{{"slug", "gamma"}, {"relationType", "builds_on"}, {"confidence", 0.2}}}));
  EXPECT_EQ(result["affectedIds"], Json::array({"s", "a", "b"}));
  const Json out = relationsOn(f, "s");
  ASSERT_EQ(out.size(), 2u);
  const struct {
    const char* target;
    const char* status;
    double confidence;
  } expected[] = {{"a", "auto", 0.6}, {"b", "pending", 0.4}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(out[i]["targetId"], expected[i].target);
    EXPECT_EQ(out[i]["status"], expected[i].status);
    EXPECT_EQ(out[i]["source"], "llm");
    const Json twin = relationsOn(f, expected[i].target);
    ASSERT_EQ(twin.size(), 1u);
    EXPECT_EQ(twin[0]["relationType"], "extends");
    EXPECT_EQ(twin[0]["targetId"], "s");
    // A twin's confidence is the forward confidence times kInverseFactor (0.6 becomes 0.54, 0.4
    // becomes 0.36). Its type is the inverse of builds_on, and it keeps the forward status.
    EXPECT_DOUBLE_EQ(twin[0]["confidence"].get<double>(), expected[i].confidence * 0.9);
    EXPECT_EQ(twin[0]["status"], expected[i].status);
  }
  EXPECT_FALSE(relationsOn(f, "c").is_array() && !relationsOn(f, "c").empty());
  // A later batch raises the suggestion; the relation is updated, not duplicated.
  persist(f, "s", Json::array({Json{{"slug", "beta"}, {"relationType", "builds_on"}, {"confidence", 0.9}}}));
  // The beta entry keeps its position (index 1), and its new confidence of 0.9 moves it from
  // pending to auto.
  EXPECT_EQ(relationsOn(f, "s").size(), 2u);
  EXPECT_EQ(relationsOn(f, "s")[1]["status"], "auto");
  // An inverse type never produces a twin; a slug that is an id resolves.
  persist(f, "s", Json::array({Json{{"slug", "c"}, {"relationType", "extends"}, {"confidence", 0.8}}}));
  // "c" is not the slug of any page ("gamma" is), so it resolves as the page id. Because "extends"
  // is an inverse type, c receives no twin.
  EXPECT_EQ(relationsOn(f, "s").back()["targetId"], "c");
  EXPECT_TRUE(relationsOn(f, "c").is_null() || relationsOn(f, "c").empty());
  // Relation edits leave version and manifest alone.
  EXPECT_EQ((*f.readJson("pages/s.json"))["version"], 1);
}

TEST(Relations, UnresolvedRecordedOnce) {
  StoreFixture f;
  page(f, "s", "Source");
  const Json proposal = Json::array({Json{{"slug", "nowhere"}, {"relationType", "related"}, {"confidence", 0.7}},
                                     Json{{"slug", "nowhere"}, {"relationType", "related"}, {"confidence", 0.8}}});
  // The same slug twice in one batch yields one unresolved entry. A "manual" origin marks the
  // entry with source "wikilink".
  const Json first = persist(f, "s", proposal, "manual");
  ASSERT_EQ(first["unresolved"].size(), 1u);
  EXPECT_EQ(first["unresolved"][0]["source"], "wikilink");
  EXPECT_EQ(first["unresolved"][0]["attemptedTitle"], "nowhere");
  // A later batch with the same proposal reports nothing new, because the slug is already recorded
  // as unresolved.
  EXPECT_TRUE(persist(f, "s", proposal)["unresolved"].empty());
  EXPECT_EQ((*f.readJson("pages/s.json"))["unresolvedRelations"].size(), 1u);
  // Resolving makes a forward relation and its twin; discarding an unknown id does nothing.
  page(f, "t", "Target");
  const std::string uid = (*f.readJson("pages/s.json"))["unresolvedRelations"][0]["relationId"];
  // The result lists the source first and then the chosen target. Both sides get a relation whose
  // reason names the attempted title.
  EXPECT_EQ(resolveUnresolvedRelation(f.ctx(), "s", "t", uid)["affectedIds"], Json::array({"s", "t"}));
  EXPECT_EQ(relationsOn(f, "s")[0]["reason"], "用户解析自 unresolved: nowhere");
  EXPECT_EQ(relationsOn(f, "t")[0]["reason"], "反向：用户解析 nowhere");
  EXPECT_FALSE(relationsOn(f, "s")[0].contains("source"));
  // uid is the entry just resolved, so discarding it again touches no page.
  EXPECT_EQ(discardUnresolvedRelation(f.ctx(), "s", uid)["affectedIds"], Json::array());
}

TEST(Relations, ConfirmAndReject) {
  StoreFixture f;
  page(f, "s", "Source");
  page(f, "t", "Target");
  // At 0.4 both the forward relation and its twin start as pending.
  persist(f, "s", Json::array({Json{{"slug", "target"}, {"relationType", "depends_on"}, {"confidence", 0.4}}}));
  const std::string pendingId = relationsOn(f, "s")[0]["id"];
  confirmRelation(f.ctx(), pendingId);
  EXPECT_EQ(relationsOn(f, "s")[0]["status"], "auto");
  EXPECT_EQ(relationsOn(f, "t")[0]["status"], "pending");  // the twin is confirmed separately
  try {
    // The relation was confirmed a line earlier and is now auto, so rejecting it must fail.
    rejectRelation(f.ctx(), pendingId);
    FAIL();
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "只能拒绝 pending 关系，已确认的关系请用其他方式撤销");
  }
  rejectRelation(f.ctx(), relationsOn(f, "t")[0]["id"]);  // the pending twin (required_by has no inverse)
  EXPECT_TRUE(relationsOn(f, "t").empty());
  // Rejecting the twin removes only that one entry; the confirmed forward relation on s stays.
  EXPECT_EQ(relationsOn(f, "s").size(), 1u);
}

TEST(Relations, RemovingAWikilinkDropsOnlyManualRelations) {
  StoreFixture f;
  page(f, "s", "Source");
  page(f, "t", "Target");
  // Builds a delta body that contains the word "target", linked to the page with slug "target"
  // only when withLink is set.
  auto linkDelta = [](bool withLink) {
    Json ops = Json::array({Json{{"insert", "See "}}});
    if (withLink) ops.push_back(Json{{"insert", "target"}, {"attributes", {{"link", "wikilink://target"}}}});
    ops.push_back(Json{{"insert", "\n"}});
    return Json{{"ops", ops}};
  };
  // Saving the page body is what runs the wikilink sync. Neither persistRelations nor a direct
  // call is used here.
  updatePage(f.ctx(), Json{{"id", "s"}, {"title", "Source"}, {"delta", linkDelta(true)}});
  Json out = relationsOn(f, "s");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["source"], "manual");
  // A wikilink relation is stored with confidence 1 and the fixed reason "manual wikilink".
  EXPECT_EQ(out[0]["confidence"], 1);
  EXPECT_EQ(out[0]["reason"], "manual wikilink");
  // A model relation to the same page, of another type, on both sides.
  persist(f, "s", Json::array({Json{{"slug", "target"}, {"relationType", "contrasts"}, {"confidence", 0.8}}}));
  // Dropping the link removes the manual relation and its twin on t. The model's "contrasts"
  // relation and its "contrasted_by" twin survive, although they join the same two pages.
  updatePage(f.ctx(), Json{{"id", "s"}, {"title", "Source"}, {"delta", linkDelta(false)}});
  out = relationsOn(f, "s");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["relationType"], "contrasts");
  const Json twins = relationsOn(f, "t");
  ASSERT_EQ(twins.size(), 1u);
  EXPECT_EQ(twins[0]["relationType"], "contrasted_by");
}

TEST(Merge, RoundTripWithCountersAndConfidences) {
  StoreFixture f;
  page(f, "a", "Apple");
  page(f, "b", "Banana");
  try {
    // Merging a page into itself fails before any stage runs.
    mergePageInto(f.ctx(), "a", "a", std::nullopt);
    FAIL();
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "不能合并到自己");
  }
  std::vector<std::string> stages;
  f.events.clear();
  // The callback receives each stage name in order, and the test records them.
  const Json merged = mergePageInto(f.ctx(), "a", "b", std::string("same topic"), [&](const std::string& s) { stages.push_back(s); });
  EXPECT_EQ(stages, (std::vector<std::string>{"preparing", "merging", "archiving"}));
  EXPECT_FALSE(f.exists("pages/a.json"));
  EXPECT_TRUE(f.exists("trash/a.json"));
  Json m = loadManifest(f.ctx());
  EXPECT_EQ(m["pageCount"], 1);
  EXPECT_EQ(m["trashCount"], 1);
  // The manifest counts two relation records after the merge, and trashOldestAt is the page's
  // creation time, since the clock has not moved.
  EXPECT_EQ(m["relationCount"], 2);
  EXPECT_EQ(m["trashOldestAt"], core::formatIsoUtc(testing::kStartMs));
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0], (Json{{"reason", "merged"}, {"pageId", "a"}}));
  const Json target = merged["target"];
  ASSERT_EQ(target["mergedFrom"].size(), 1u);
  EXPECT_EQ(target["mergedFrom"][0]["keyPoints"], Json::array({"Apple line one", "line two"}));
  // Unlike relation edits, a merge raises the target's version from 1 to 2.
  EXPECT_EQ(target["version"], 2);
  EXPECT_EQ(merged["source"]["mergedInto"][0]["sourceId"], "b");
  try {
    // The source now lives in trash/, so a second merge cannot find it in pages/.
    mergePageInto(f.ctx(), "a", "b", std::nullopt);
    FAIL();
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "Source page not found: a");
  }

  f.clock().advance(5000);
  // The clock moves 5 s first, so the restore happens at a later time than the merge.
  const Json split = splitPageFromMerge(f.ctx(), merged["relationId"]);
  EXPECT_TRUE(f.exists("pages/a.json"));
  EXPECT_FALSE(f.exists("trash/a.json"));
  EXPECT_FALSE(split["source"].contains("deletedAt"));
  EXPECT_TRUE(split["source"]["mergedInto"].empty());
  EXPECT_TRUE(split["main"]["mergedFrom"].empty());
  ASSERT_EQ(split["source"]["outgoingRelations"].size(), 1u);
  // The split leaves a relation from a to b at 0.9 and its twin from b to a at 0.9 ×
  // kInverseFactor = 0.81.
  EXPECT_EQ(split["source"]["outgoingRelations"][0]["confidence"], 0.9);
  EXPECT_EQ(split["source"]["outgoingRelations"][0]["targetId"], "b");
  ASSERT_EQ(split["main"]["outgoingRelations"].size(), 1u);
  EXPECT_EQ(split["main"]["outgoingRelations"][0]["confidence"], 0.81);
  EXPECT_EQ(split["main"]["outgoingRelations"][0]["reason"], "由合并关系拆出，两页共享同一主题");
  m = loadManifest(f.ctx());
  EXPECT_EQ(m["pageCount"], 2);
  EXPECT_EQ(m["trashCount"], 0);
  EXPECT_FALSE(m.contains("trashOldestAt"));
  // The merge records are gone, so the link counter agrees with a recount.
  EXPECT_EQ(m["relationCount"], 0);
  EXPECT_EQ(rebuildManifest(f.ctx())["relationCount"], 0);
  try {
    // The merge relation was removed by the split, so a second split by the same id fails.
    splitPageFromMerge(f.ctx(), merged["relationId"]);
    FAIL();
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "找不到这条合并关系");
  }
}

TEST(Merge, StripMergedBlock) {
  const struct {
    const char* text;
    const char* out;
  } cases[] = {
      {"keep\n--- BEGIN-MERGED-FROM: x ---\nold\n--- END-MERGED-FROM: x ---\ntail", "keep\n\ntail"},
      {"--- END-MERGED-FROM: x ---\n--- BEGIN-MERGED-FROM: x ---", "--- END-MERGED-FROM: x ---\n--- BEGIN-MERGED-FROM: x ---"},
      {"--- BEGIN-MERGED-FROM: y ---\n--- END-MERGED-FROM: y ---", "--- BEGIN-MERGED-FROM: y ---\n--- END-MERGED-FROM: y ---"},
  };
  // Only a BEGIN marker followed by its END marker, both for id "x", is cut; the newlines around
  // the block remain ("keep\n" + "\ntail"). An END before BEGIN, or a block for "y", is left as
  // is.
  for (const auto& c : cases) EXPECT_EQ(stripMergedBlock(c.text, "x"), c.out);
}

TEST(Lint, ExampleLibrary) {
  StoreFixture f;
  // Similarity is case-insensitive, is 0 when one slug is empty, and is 1 only for equal slugs.
  EXPECT_DOUBLE_EQ(slugSimilarity("graph-theory", "graph-theories"), 10.0 / 14.0);
  EXPECT_EQ(slugSimilarity("", "a"), 0);
  EXPECT_EQ(slugSimilarity("a", "a"), 1);
  EXPECT_EQ(slugSimilarity("a", "b"), 0);
  EXPECT_EQ(slugSimilarity("AB", "ab"), 1);
  createPage(f.ctx(), Json{{"id", "g1"}, {"title", "Graph Theory"}});
  createPage(f.ctx(), Json{{"id", "g2"}, {"title", "Graph Theories"}});
  f.clock().advance(6 * kDayMs);
  // Page ages at the lint run: g1 and g2 are 20 days old, fresh 14 days and young 10 days.
  createPage(f.ctx(), Json{{"id", "fresh"}, {"title", "Fresh page"}});  // updated 14 days before the check below
  f.clock().advance(4 * kDayMs);
  createPage(f.ctx(), Json{{"id", "young"}, {"title", "Young page"}});  // 10 days
  // x is written directly with a fixed updatedAt. Its only relation points at a page that does not
  // exist, so it shows up both as an orphan and as a dangling relation.
  f.writeRaw("pages/x.json",
             R"({"id":"x","slug":"x","title":"X","updatedAt":"2026-03-01T00:00:00.000Z","outgoingRelations":[{"id":"r","targetId":"gone","targetSlug":"gone","relationType":"related","confidence":0.7,"status":"pending"}]})");
  f.clock().advance(10 * kDayMs);
  const Json report = runLint(f.ctx());
  ASSERT_EQ(report["issues"]["duplicates"].size(), 1u);
  EXPECT_DOUBLE_EQ(report["issues"]["duplicates"][0]["similarity"].get<double>(), 10.0 / 14.0);
  EXPECT_EQ(report["issues"]["duplicates"][0]["pages"].size(), 2u);
  // Orphans: 20, 20, 20 and 14 days old (equal ages in load order); 10 days is too young.
  std::set<std::string> oldest;
  const Json& orphans = report["issues"]["orphans"];
  ASSERT_EQ(orphans.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    oldest.insert(orphans[i]["pageId"].get<std::string>());
    EXPECT_EQ(orphans[i]["daysSinceUpdate"], 20);
  }
  EXPECT_EQ(oldest, (std::set<std::string>{"g1", "g2", "x"}));
  EXPECT_EQ(orphans[3]["pageId"], "fresh");
  EXPECT_EQ(orphans[3]["daysSinceUpdate"], 14);
  ASSERT_EQ(report["issues"]["dangling"].size(), 1u);
  EXPECT_EQ(report["issues"]["dangling"][0]["missingTargetId"], "gone");
  EXPECT_EQ(report["totalPending"], 1);
  // The expected score works out to 62, with 5 per orphan for the four orphans found above.
  EXPECT_EQ(report["healthScore"], 100 - (5 * 4 + 8 + 10));
}

TEST(Lint, HealthScoreNeverBelowZero) {
  StoreFixture f;
  // Twenty-five orphan pages, each 30 days old, push the penalties past 100, and the score stops
  // at 0.
  for (int i = 0; i < 25; ++i) createPage(f.ctx(), Json{{"id", "p" + std::to_string(i)}, {"title", "Lonely " + std::to_string(i)}});
  f.clock().advance(30 * kDayMs);
  EXPECT_EQ(runLint(f.ctx())["healthScore"], 0);
}

TEST(Lint, DuplicateGroupsEqualAllPairsOnRandomLibraries) {
  // Slugs built from a small alphabet collide often, so groups of many sizes appear.
  const std::vector<std::string> parts = {"graph", "theory", "theories", "net", "work", "ab", "a", "学习", "学", "习", "-", "x"};
  // Sixty seeds give libraries of 5 to 154 slugs, each of 0 to 3 parts, so empty slugs also occur.
  // Groups are compared in order, with exact equality of their similarities.
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    std::mt19937_64 rng(seed);
    const std::size_t n = 5 + rng() % 150;
    std::vector<std::string> slugs;
    for (std::size_t i = 0; i < n; ++i) {
      std::string s;
      const std::size_t k = rng() % 4;
      for (std::size_t j = 0; j < k; ++j) s += parts[rng() % parts.size()];
      slugs.push_back(s);
    }
    const auto fast = findDuplicateGroups(slugs);
    const auto brute = findDuplicateGroupsBruteForce(slugs);
    ASSERT_EQ(fast.size(), brute.size()) << "seed " << seed;
    for (std::size_t g = 0; g < fast.size(); ++g) {
      EXPECT_EQ(fast[g].members, brute[g].members) << "seed " << seed;
      EXPECT_EQ(fast[g].similarity, brute[g].similarity) << "seed " << seed;
    }
  }
}

TEST(Lint, DuplicateGroupsEqualAllPairsAtEveryThreshold) {
  // Character-level slugs of many lengths exercise the length and prefix bounds near
  // their edges; thresholds with inexact binary forms check the rounding of the bounds.
  const std::string alphabet[] = {"a", "b", "c", "-", "学", "A"};
  const double thresholds[] = {0.0, 0.1, 0.25, 0.5, 2.0 / 3.0, 0.7, 0.75, 0.8, 0.9, 1.0};
  // Odd seeds draw from the first three letters only, and every third seed keeps slugs under 5
  // characters. The other seeds mix in a multibyte letter and an upper-case letter.
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    std::mt19937_64 rng(seed * 7919);
    std::vector<std::string> slugs;
    const std::size_t n = 40 + rng() % 160;
    for (std::size_t i = 0; i < n; ++i) {
      std::string s;
      const std::size_t len = rng() % (seed % 3 == 0 ? 5 : 24);
      for (std::size_t j = 0; j < len; ++j) s += alphabet[rng() % (seed % 2 ? 3 : 6)];
      slugs.push_back(s);
    }
    for (const double t : thresholds) {
      const auto fast = findDuplicateGroups(slugs, t);
      const auto brute = findDuplicateGroupsBruteForce(slugs, t);
      ASSERT_EQ(fast.size(), brute.size()) << "seed " << seed << " threshold " << t;
      for (std::size_t g = 0; g < fast.size(); ++g) {
        EXPECT_EQ(fast[g].members, brute[g].members) << "seed " << seed << " threshold " << t;
        EXPECT_EQ(fast[g].similarity, brute[g].similarity) << "seed " << seed << " threshold " << t;
      }
    }
  }
}

TEST(Orphan, RecallRespectsIntervalAndStoresTime) {
  StoreFixture f;
  page(f, "o", "Orphan");
  page(f, "c", "Candidate");
  struct Fixed : RelationAnalyzer {
    int calls = 0;
    Json seen;
    Json analyze(core::Context&, const Json& p, const Json& candidates) override {
      ++calls;
      seen = p;
      // The orphan itself is not offered as a candidate, which leaves only c.
      EXPECT_EQ(candidates.size(), 1u);
      return Json::array({Json{{"slug", "candidate"}, {"relationType", "related"}, {"confidence", 0.8}}});
    }
  } analyzer;
  // The first call runs at once and stores lastRelationRecallAt as the current time.
  EXPECT_EQ(ensureRelationsForOrphan(f.ctx(), "o", analyzer), (Json{{"ran", true}, {"added", 1}}));
  EXPECT_EQ(analyzer.seen["keyPoints"], Json::array({"Orphan line one line two"}));
  EXPECT_EQ((*f.readJson("pages/o.json"))["lastRelationRecallAt"], core::formatIsoUtc(testing::kStartMs));
  f.clock().advance(299999);
  // 299999 ms is one below kRecallIntervalMs, so the recall is skipped and the analyzer is not
  // called.
  EXPECT_EQ(ensureRelationsForOrphan(f.ctx(), "o", analyzer)["ran"], false);
  f.clock().advance(1);
  // At exactly the interval the recall runs again. The proposal repeats the existing relation, so
  // nothing is added.
  EXPECT_EQ(ensureRelationsForOrphan(f.ctx(), "o", analyzer), (Json{{"ran", true}, {"added", 0}}));
  NoRelationAnalyzer none;
  f.clock().advance(300000);
  EXPECT_EQ(ensureRelationsForOrphan(f.ctx(), "o", none), (Json{{"ran", true}, {"added", 0}}));
  EXPECT_EQ(ensureRelationsForOrphan(f.ctx(), "missing", none)["ran"], false);
  // The analyzer is called only by the two recalls that received it; the skipped call and the
  // later ones using other analyzers do not count.
  EXPECT_EQ(analyzer.calls, 2);
}

TEST(Related, OutgoingIncomingAndTrash) {
  StoreFixture f;
  page(f, "a", "A");
  page(f, "b", "B");
  page(f, "c", "C");
  // The relation from a to b gives b a twin, and the relation from c to a gives a a twin pointing
  // at c.
  persist(f, "a", Json::array({Json{{"slug", "b"}, {"relationType", "builds_on"}, {"confidence", 0.9}}}));
  persist(f, "c", Json::array({Json{{"slug", "a"}, {"relationType", "implements"}, {"confidence", 0.9}}}));
  const Json r = getRelatedForPage(f.ctx(), "a");
  // a → b and a → c (twin of c's relation); c's own relation is hidden since a points at c.
  EXPECT_EQ(r["outgoing"].size(), 2u);
  EXPECT_EQ(r["incoming"].size(), 0u);
  const Json rb = getRelatedForPage(f.ctx(), "b");
  EXPECT_EQ(rb["outgoing"].size(), 1u);
  // b's only entry is its twin pointing back at a, and a's own relation into b is hidden by it.
  EXPECT_EQ(rb["incoming"].size(), 0u);
  // A relation into a without a twin back (written by another device, say) is incoming;
  // the holder is found among pages whose relations were never read before.
  page(f, "d", "D");
  Json d = *f.readJson("pages/d.json");
  d["outgoingRelations"].push_back(Json{{"id", "r-d"}, {"targetId", "a"}, {"relationType", "related"}, {"status", "pending"}});
  f.writeRaw("pages/d.json", d.dump());
  const Json ra = getRelatedForPage(f.ctx(), "a");
  ASSERT_EQ(ra["incoming"].size(), 1u);
  EXPECT_EQ(ra["incoming"][0]["sourceId"], "d");
  EXPECT_EQ(ra["incoming"][0]["relationId"], "r-d");
  // confirmRelation finds the relation by id on d, even though d holds no twin of a.
  confirmRelation(f.ctx(), "r-d");
  EXPECT_EQ(relationsOn(f, "d")[0]["status"], "auto");
  // Relations into the recycle bin are not listed.
  mergePageInto(f.ctx(), "b", "c", std::nullopt);
  EXPECT_EQ(getRelatedForPage(f.ctx(), "a")["outgoing"].size(), 1u);
  EXPECT_EQ(getRelatedForPage(f.ctx(), "c")["mergedFrom"].size(), 1u);
}

}  // namespace
}  // namespace tessaron::store
