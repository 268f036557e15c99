/*
 * Exercises the page store end to end against a StoreFixture. The fixture supplies a context, a
 * clock starting at kStartMs that moves through advance, and helpers that read, write or remove
 * raw library files. Table-driven cases cover slug derivation and uniqueness, type normalisation,
 * page creation, read-time migration with write-back, updates, and manifest counters and rebuilds.
 * Further cases cover listings around the template group, annotations, and commands routed through
 * the command table. Raw writes stand for other processes or legacy files, so several tests check
 * that cached scans and stored records pick them up.
 */
#include <gtest/gtest.h>

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/api/build_command_table.h"
#include "app/store/annotations.h"
#include "app/store/group_files.h"
#include "app/store/groups.h"
#include "app/store/manifest.h"
#include "app/store/page_record.h"
#include "app/store/pages.h"
#include "app/store/cached_page.h"
#include "app/store/slugs.h"
#include "app/store/test_support.h"


namespace tessaron::store {
namespace {

using testing::kDayMs;
using testing::StoreFixture;

// Creates a page with a one-paragraph html body, so the stored text reads "body of" followed by
// the title; an empty title leaves just "body of".
Json makePage(StoreFixture& f, const std::string& id, const std::string& title, Json llm = Json::object()) {
  return createPage(f.ctx(), Json{{"id", id}, {"title", title}, {"html", "<p>body of " + title + "</p>"}, {"llmResponse", llm}});
}

// Punctuation is dropped, separator runs collapse to one hyphen, edge hyphens stay, and case
// folding includes the final sigma and non-Latin scripts. A title with nothing left becomes
// "untitled".
TEST(SlugFromTitle, Cases) {
  const struct {
    const char* title;
    const char* slug;
  } cases[] = {
      {"Hello", "hello"},
      {"  Hello, World! ", "hello-world"},
      {"Q&A 指南", "qa-指南"},
      {"!!!", "untitled"},
      {"", "untitled"},
      {"a -- b", "a-b"},
      {"-lead and trail-", "-lead-and-trail-"},
      {"Ünïcödé Straße", "ünïcödé-straße"},
      {"ΣΊΣΥΦΟΣ", "σίσυφος"},           // final sigma
      {"x\u3000y\u00a0z", "x-y-z"},        // ideographic and no-break spaces
      {"C++ & C#", "c-c"},
      {"第1章：概论", "第1章概论"},
      {"١٢٣ arabic digits", "١٢٣-arabic-digits"},
  };
  for (const auto& c : cases) EXPECT_EQ(slugFromTitle(c.title), c.slug) << c.title;
  // 80 UTF-16 units: an astral character counts two and is never split.
  EXPECT_EQ(slugFromTitle(std::string(100, 'a')), std::string(80, 'a'));
  const std::string emoji = "\U0001D400";  // mathematical bold A: a letter outside the BMP
  std::string title(79, 'b');
  title += emoji;
  // 79 letters plus an astral letter worth two units would make 81, so the whole character goes
  // and 79 'b' remain.
  EXPECT_EQ(slugFromTitle(title), std::string(79, 'b'));
}

TEST(UniqueSlug, ThreeHellosAndRenames) {
  StoreFixture f;
  // Each repeat of a title takes the next free numeric suffix.
  EXPECT_EQ(textField(makePage(f, "p1", "Hello"), "slug"), "hello");
  EXPECT_EQ(textField(makePage(f, "p2", "Hello"), "slug"), "hello-2");
  EXPECT_EQ(textField(makePage(f, "p3", "Hello"), "slug"), "hello-3");
  // The page's own slug does not count as taken.
  const Json renamed = updatePage(f.ctx(), Json{{"id", "p1"}, {"title", "Hello!"}});
  EXPECT_EQ(textField(renamed, "slug"), "hello");
  // The title is unchanged, so no new slug is chosen and p2 keeps "hello-2".
  const Json same = updatePage(f.ctx(), Json{{"id", "p2"}, {"title", "Hello"}});
  EXPECT_EQ(textField(same, "slug"), "hello-2");
  // Trash records do not hold slugs.
  f.writeRaw("trash/t1.json", R"({"schemaVersion":2,"id":"t1","slug":"world","deletedAt":"2026-01-01T00:00:00.000Z"})");
  EXPECT_EQ(uniqueSlug(f.ctx(), "World", f.library(), std::nullopt), "world");
}

TEST(UniqueSlug, SeesFilesChangedBehindItsBack) {
  StoreFixture f;
  makePage(f, "p1", "Alpha");
  EXPECT_EQ(uniqueSlug(f.ctx(), "Beta", f.library(), std::nullopt), "beta");
  // Another process writes a page with the slug; the cached listing must notice.
  f.writeRaw("pages/x.json", R"({"schemaVersion":2,"id":"x","slug":"beta","title":"Beta"})");
  EXPECT_EQ(uniqueSlug(f.ctx(), "Beta", f.library(), std::nullopt), "beta-2");
  // And an edit in place with the same size.
  f.writeRaw("pages/x.json", R"({"schemaVersion":2,"id":"x","slug":"gamm","title":"Beta"})");
  EXPECT_EQ(uniqueSlug(f.ctx(), "Beta", f.library(), std::nullopt), "beta");
}

TEST(NormalizeTypes, Cases) {
  const Json fallback = Json::array({"concept"});
  const struct {
    Json value;
    Json expected;
  } cases[] = {
      {Json::array({"unknown", "news"}), Json::array({"news"})},
      {Json::array({"unknown"}), fallback},
      {Json(), fallback},
      {Json::array(), fallback},
      {Json("news"), fallback},
      {Json::array({"note", 3, "note", "quote"}), Json::array({"note", "note", "quote"})},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeTypes(c.value, fallback), c.expected) << c.value.dump();
  // A page with no usable types counts as "note".
  EXPECT_EQ(effectiveTypes(Json{{"pageTypes", Json::array()}}), Json::array({"note"}));
  EXPECT_EQ(typeDisplay("concept", true)["label"], "概念");
  EXPECT_EQ(typeDisplay("quote", false)["variant"], "secondary");
}

TEST(CreatePage, StoresModelTypesAndCountsPages) {
  StoreFixture f;
  // The input title is empty, so the trimmed model title is used, and a whitespace-only summary is
  // left out.
  const Json a = makePage(f, "a", "", Json{{"title", "  From Model "}, {"pageTypes", {"unknown", "news"}}, {"summary", "  "},
                                          {"tags", {"x"}}});
  EXPECT_EQ(a["title"], "From Model");
  EXPECT_EQ(a["pageTypes"], Json::array({"news"}));
  EXPECT_FALSE(a.contains("summary"));
  EXPECT_EQ(a["content"]["text"], "body of");
  const Json b = makePage(f, "b", "B", Json{{"pageTypes", {"unknown"}}});
  EXPECT_EQ(b["pageTypes"], Json::array({"concept"}));
  // With no title anywhere, the fixed fallback title is stored.
  const Json c = createPage(f.ctx(), Json{{"id", "c"}});
  EXPECT_EQ(c["title"], "未命名");
  // Each create raises pageCount by one and emits one "created" event.
  EXPECT_EQ(loadManifest(f.ctx())["pageCount"], 3);
  ASSERT_EQ(f.events.size(), 3u);
  EXPECT_EQ(f.events[2], (Json{{"reason", "created"}, {"pageId", "c"}}));
  // File form: two-space indentation, no trailing newline.
  auto text = f.files().readText(f.pagesDir() + "/a.json");
  ASSERT_TRUE(text);
  // These 22 characters are the brace, newline, two-space indent, quoted key, colon, space and 2.
  EXPECT_EQ(text->substr(0, 22), "{\n  \"schemaVersion\": 2");
  EXPECT_NE(text->back(), '\n');
}

TEST(CreatePage, RefusesIdsThatAreNotFileNames) {
  StoreFixture f;
  // Path separators, parent references and the empty id are all refused.
  for (const char* id : {"../escape", "a/b", "a\\b", "..", ""}) {
    EXPECT_THROW(createPage(f.ctx(), Json{{"id", id}, {"title", "x"}}), core::CommandError) << id;
  }
  // An escaping id on read returns nothing instead of reaching the manifest file.
  EXPECT_FALSE(readPageById(f.ctx(), "../manifest").has_value());
  EXPECT_FALSE(f.exists("escape.json"));
}

TEST(ReadPageById, MigratesAndRepairsWithWriteBack) {
  StoreFixture f;
  const struct {
    const char* name;
    const char* file;
    bool rewritten;
    const char* text;
  } cases[] = {
      {"no schema", R"({"id":"m1","title":"Old","custom":{"keep":true}})", true, ""},
      {"legacy comment", R"({"schemaVersion":2,"id":"m2","title":"L","content":{"delta":{"ops":[{"insert":"Body "},{"insert":{"image":"x.png"}},{"insert":"tail\n"}]},"text":"<!-- BEGIN-MERGED-FROM: z -->junk"}})",
       true, "Body  tail"},
      {"new markers kept", R"({"schemaVersion":2,"id":"m3","title":"N","content":{"delta":{"ops":[{"insert":"B\n"}]},"text":"<!-- BEGIN-MERGED-FROM: a\n--- BEGIN-MERGED-FROM: a ---"}})",
       false, "<!-- BEGIN-MERGED-FROM: a\n--- BEGIN-MERGED-FROM: a ---"},
  };
  for (const auto& c : cases) {
    const std::string id = Json::parse(c.file)["id"];
    f.writeRaw("pages/" + id + ".json", c.file);
    auto before = f.files().readText(f.pagesDir() + "/" + id + ".json");
    auto rec = readPageById(f.ctx(), id);
    ASSERT_TRUE(rec) << c.name;
    EXPECT_EQ((*rec)["schemaVersion"], 2);
    EXPECT_EQ((*rec)["content"]["text"], c.text) << c.name;
    auto after = f.files().readText(f.pagesDir() + "/" + id + ".json");
    EXPECT_EQ(*before != *after, c.rewritten) << c.name;
  }
  // Migration keeps unknown fields and fills defaults, with createdAt taken from the clock at
  // migration time.
  auto m1 = f.readJson("pages/m1.json");
  EXPECT_EQ((*m1)["schemaVersion"], 2);
  EXPECT_EQ((*m1)["custom"], (Json{{"keep", true}}));
  EXPECT_EQ((*m1)["mergedFrom"], Json::array());
  EXPECT_EQ((*m1)["groupId"], nullptr);
  EXPECT_EQ((*m1)["createdAt"], core::formatIsoUtc(testing::kStartMs));
  f.writeRaw("pages/bad.json", "{not json");
  // Unparsable JSON reads as no page.
  EXPECT_FALSE(readPageById(f.ctx(), "bad"));
}

TEST(UpdatePage, KeepsUnknownFieldsAndCountsVersions) {
  StoreFixture f;
  makePage(f, "p", "Title");
  // Adds fields the store does not know, to show that updatePage copies the whole old record.
  f.writeRaw("pages/p.json", [&] {
    Json r = *f.readJson("pages/p.json");
    r["futureField"] = Json::array({1, 2});
    r["sourceUrl"] = "https://example.org/a";
    return r.dump(2);
  }());
  f.clock().advance(1000);
  const Json delta{{"ops", Json::array({Json{{"insert", "New body\n"}}})}};
  // The `tags` field is ignored because llmResponse is present; "bogus" is filtered out, so types
  // fall back to the old effective types.
  const Json u = updatePage(f.ctx(), Json{{"id", "p"}, {"title", " Title "}, {"delta", delta}, {"tags", {"t"}},
                                          {"llmResponse", {{"pageTypes", {"bogus"}}, {"tags", {"m"}}, {"summary", " S "}}}});
  EXPECT_EQ(u["version"], 2);
  EXPECT_EQ(u["tags"], Json::array({"m"}));
  EXPECT_EQ(u["pageTypes"], Json::array({"concept"}));  // falls back to the effective old types
  EXPECT_EQ(u["summary"], "S");
  EXPECT_EQ(u["content"]["text"], "New body");
  EXPECT_EQ(u["updatedAt"], core::formatIsoUtc(testing::kStartMs + 1000));
  const Json stored = *f.readJson("pages/p.json");
  EXPECT_EQ(stored["futureField"], Json::array({1, 2}));
  EXPECT_EQ(stored["sourceUrl"], "https://example.org/a");
  // An update leaves the manifest's page count unchanged.
  EXPECT_EQ(loadManifest(f.ctx())["pageCount"], 1);  // update leaves the manifest alone
  try {
    updatePage(f.ctx(), Json{{"id", "nope"}, {"title", "x"}});
    FAIL();
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "Page not found: nope");
  }
}

TEST(Manifest, CountersNeverBelowZeroAndTrashOldestClears) {
  StoreFixture f;
  loadManifest(f.ctx());
  const struct {
    ManifestDeltas deltas;
    std::int64_t pages, trash, groups, relations;
    bool hasOldest;
  } steps[] = {
      {{-5, std::nullopt, -1, -3, std::nullopt}, 0, 0, 0, 0, false},
      {{2, 2, 1, 2, std::string("2026-01-01T00:00:00.000Z")}, 2, 2, 1, 2, true},
      {{std::nullopt, -1, std::nullopt, std::nullopt, std::nullopt}, 2, 1, 1, 2, true},
      {{std::nullopt, -7, std::nullopt, std::nullopt, std::nullopt}, 2, 0, 1, 2, false},
  };
  for (const auto& s : steps) {
    const Json m = bumpManifest(f.ctx(), std::nullopt, s.deltas);
    EXPECT_EQ(m["pageCount"], s.pages);
    EXPECT_EQ(m["trashCount"], s.trash);
    EXPECT_EQ(m["groupCount"], s.groups);
    EXPECT_EQ(m["relationCount"], s.relations);
    EXPECT_EQ(m.contains("trashOldestAt"), s.hasOldest);
  }
}

TEST(Manifest, RebuildAfterDeletionRecounts) {
  StoreFixture f;
  // The user id hint is carried into a rebuilt manifest.
  f.ctx().kv.set(kUserIdHintKey, "user-1");
  makePage(f, "a", "A");
  makePage(f, "b", "B");
  createGroup(f.ctx(), "", "G", std::nullopt);
  const std::string oldId = loadManifest(f.ctx())["libraryId"];
  f.writeRaw("trash/t.json", R"({"id":"t","mergedInto":[{"relationId":"r"}],"deletedAt":"2026-02-01T00:00:00.000Z"})");
  f.writeRaw("trash/broken.json", "][");
  f.writeRaw("pages/notes.txt", "ignored");
  // Deleting the manifest forces a recount on the next load, with a new libraryId.
  f.files().remove(f.library() + "/manifest.json");
  const Json m = loadManifest(f.ctx());
  EXPECT_NE(m["libraryId"], oldId);
  EXPECT_EQ(m["pageCount"], 2);
  // The relation count comes from the mergedInto entry of the trash record, and trashOldestAt from
  // its deletedAt.
  EXPECT_EQ(m["trashCount"], 2);  // names ending in .json, parsable or not
  EXPECT_EQ(m["groupCount"], 0);
  EXPECT_EQ(m["relationCount"], 1);
  EXPECT_EQ(m["trashOldestAt"], "2026-02-01T00:00:00.000Z");
  EXPECT_EQ(m["userId"], "user-1");
  // An outdated schema is rebuilt too; a kept libraryId survives an explicit rebuild.
  f.writeRaw("manifest.json", R"({"schemaVersion":1,"libraryId":"x"})");
  EXPECT_NE(loadManifest(f.ctx())["libraryId"], "x");
  EXPECT_EQ(rebuildManifest(f.ctx(), std::string("keep-me"))["libraryId"], "keep-me");
}

TEST(Listings, SummariesTemplatesAndSlugLookup) {
  StoreFixture f;
  // Template root group with a sub-group; pages are created 10 ms apart so the newest-first order
  // is fixed.
  const Json tpl = createGroup(f.ctx(), "", "模板", std::nullopt);
  const Json sub = createGroup(f.ctx(), "", "Sub", std::string(tpl["id"]));
  makePage(f, "a", "Alpha");
  f.clock().advance(10);
  createPage(f.ctx(), Json{{"id", "t"}, {"title", "Template"}, {"groupId", tpl["id"]}});
  f.clock().advance(10);
  createPage(f.ctx(), Json{{"id", "s"}, {"title", "In sub"}, {"groupId", sub["id"]}});
  f.writeRaw("pages/legacy.json",
             R"({"schemaVersion":2,"id":"legacy","slug":"legacy","title":"L","updatedAt":"2020-01-01T00:00:00.000Z","content":{"text":"keep\n--- BEGIN-MERGED-FROM: q ---\nmerged\n--- END-MERGED-FROM: q ---"}})");
  // This record carries an escaping id, so listings skip it and four pages remain.
  f.writeRaw("pages/evil.json", R"({"id":"../evil","slug":"evil"})");
  const Json all = listAllPages(f.ctx());
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0]["id"], "s");  // newest first
  EXPECT_EQ(all[3]["id"], "legacy");
  // The preview drops the merge marker lines; a record without types lists as "note", and one
  // without sourceUrl lists null.
  EXPECT_EQ(all[3]["preview"], "keep\nmerged");
  EXPECT_EQ(all[3]["pageTypes"], Json::array({"note"}));
  EXPECT_EQ(all[3]["sourceUrl"], nullptr);
  const Json visible = listPages(f.ctx());
  // Only the page directly in the template group is hidden.
  EXPECT_EQ(visible.size(), 3u);  // the template page is hidden, its sub-group's page is not
  // The cache entries of the same listing: same pages, same order, same summaries.
  const auto entries = listPageEntries(f.ctx());
  ASSERT_EQ(entries.size(), visible.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(buildPageSummary(entries[i]->fields, entries[i]->summaryPreview()), visible[i]);
  // The template page's slug is not found, because slug lookup applies the same template filter as
  // listPages.
  EXPECT_FALSE(findPageBySlug(f.ctx(), "template"));
  EXPECT_EQ((*readPageBySlug(f.ctx(), "alpha"))["id"], "a");
  // A corrupt groups.json means no template group.
  f.writeRaw("groups.json", R"({"schemaVersion":9,"groups":[]})");
  EXPECT_EQ(listPages(f.ctx()).size(), 4u);
}

TEST(Annotations, AddOnceAndRemove) {
  StoreFixture f;
  makePage(f, "p", "P");
  const Json in{{"pageId", "p"}, {"kind", "conflict"}, {"text", "contradicts"}, {"sourcePageId", "q"}};
  const Json once = addAnnotation(f.ctx(), in);
  // An identical annotation is not added twice, and the page version does not move for the
  // duplicate.
  const Json twice = addAnnotation(f.ctx(), in);
  ASSERT_EQ(twice["annotations"].size(), 1u);
  EXPECT_EQ(twice["version"], 2);
  // The same text with a different kind and no source page counts as a distinct annotation.
  const Json other = addAnnotation(f.ctx(), Json{{"pageId", "p"}, {"kind", "note"}, {"text", "contradicts"}});
  ASSERT_EQ(other["annotations"].size(), 2u);  // no source page differs from "q"
  const Json removed = removeAnnotation(f.ctx(), Json{{"pageId", "p"}, {"annotationId", once["annotations"][0]["id"]}});
  EXPECT_EQ(removed["annotations"].size(), 1u);
  // Removing an unknown annotation id leaves the version unchanged.
  EXPECT_EQ(removeAnnotation(f.ctx(), Json{{"pageId", "p"}, {"annotationId", "none"}})["version"], removed["version"]);
  try {
    addAnnotation(f.ctx(), Json{{"pageId", "missing"}, {"kind", "note"}, {"text", "x"}});
    FAIL();
  } catch (const core::CommandError& e) {
    EXPECT_STREQ(e.what(), "找不到档案: missing");
  }
}

TEST(Commands, ThreeHellosThroughTheTable) {
  StoreFixture f;
  const core::CommandTable table = api::buildCommandTable();
  std::vector<std::string> slugs;
  for (int i = 0; i < 3; ++i) {
    // Ids come from the table's uuid command, so the whole path runs through command dispatch.
    const Json id = table.invoke(f.ctx(), "store.generateUuid", Json::object());
    slugs.push_back(table.invoke(f.ctx(), "store.createPage", Json{{"id", id}, {"title", "Hello"}})["slug"]);
  }
  EXPECT_EQ(slugs, (std::vector<std::string>{"hello", "hello-2", "hello-3"}));
  EXPECT_EQ(table.invoke(f.ctx(), "store.listPages", Json::object()).size(), 3u);
}

}  // namespace
}  // namespace tessaron::store
