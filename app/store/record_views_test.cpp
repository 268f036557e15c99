/*
 * Checks the record views against library files written by this store, by other writers, by an
 * older schema and with wrong types. Each fixture is already in the library's text form, so
 * parsing and reformatting it gives back the same bytes. After every getter has run, those bytes
 * must not change; after one setter, only the touched field may differ in value or position.
 * Further tests pin what wrong-typed fields read as, how migratePageFileIfNeeded orders the fields
 * it keeps and adds, and that setPageGroup rewrites a foreign file with only one value changed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/store/group_views.h"
#include "app/store/groups.h"
#include "app/store/library_files.h"
#include "app/store/manifest_view.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"
#include "app/store/relation_views.h"
#include "app/store/test_support.h"
#include "app/store/tombstone_views.h"

namespace tessaron::store {
namespace {

using testing::StoreFixture;

// Library files as the system and other writers leave them, each already in the
// library's own text form (two-space indent, no trailing newline), so that "unchanged"
// can be checked byte for byte.

const std::string kCreatedPage = R"({
  "schemaVersion": 2,
  "id": "0b7e4c1a-5d2f-4e8b-9a61-3c2d1e0f9a8b",
  "slug": "graph-theory",
  "title": "Graph theory",
  "pageTypes": [
    "concept"
  ],
  "content": {
    "delta": {
      "ops": [
        {
          "insert": "Vertices and edges.\n"
        }
      ]
    },
    "text": "Vertices and edges."
  },
  "summary": "Study of graphs.",
  "tags": [
    "math"
  ],
  "related": [],
  "mergedFrom": [],
  "mergedInto": [],
  "groupId": null,
  "createdAt": "2026-02-01T08:00:00.000Z",
  "updatedAt": "2026-02-01T08:00:00.000Z",
  "version": 1
})";

// Another writer's field order, fields this version does not know, no summary.
const std::string kForeignOrderPage = R"({
  "id": "c4d0e6f2-1111-4a2b-8c3d-222233334444",
  "x-sync": {
    "device": "laptop",
    "seq": 41
  },
  "updatedAt": "2026-01-05T10:00:00.000Z",
  "title": "会议纪要",
  "version": 7,
  "schemaVersion": 2,
  "slug": "会议纪要",
  "pinned": true,
  "content": {
    "text": "讨论了预算。",
    "delta": {
      "ops": [
        {
          "attributes": {},
          "insert": "讨论了预算。\n"
        }
      ]
    },
    "wordCount": 6
  },
  "tags": [],
  "groupId": "g-1",
  "createdAt": "2026-01-01T09:00:00.000Z",
  "pageTypes": [
    "note"
  ]
})";

// Every field the store reads, with a type it does not expect.
const std::string kWrongTypesPage = R"({
  "schemaVersion": "2",
  "id": "w1",
  "slug": 5,
  "title": 42,
  "pageTypes": "concept",
  "content": "plain text body",
  "tags": null,
  "mergedFrom": {},
  "outgoingRelations": "none",
  "groupId": 7,
  "createdAt": 0,
  "updatedAt": null,
  "version": "3",
  "deletedAt": null
})";

// Written before schema 2: no schemaVersion, a fractional version, merged material in
// the old comment frame, a merge record without key points.
const std::string kLegacyPage = R"({
  "id": "legacy-1",
  "slug": "old-notes",
  "title": "Old notes",
  "content": {
    "delta": {
      "ops": [
        {
          "insert": "kept body\n"
        }
      ]
    },
    "text": "kept body\n<!-- BEGIN-MERGED-FROM: p2 -->old material<!-- END-MERGED-FROM: p2 -->"
  },
  "mergedFrom": [
    {
      "relationId": "m1",
      "sourceId": "p2",
      "sourceSlug": "p2",
      "sourceTitle": "P2",
      "mergedAt": "2025-06-01T00:00:00.000Z"
    }
  ],
  "createdAt": "2025-05-01T00:00:00.000Z",
  "updatedAt": "2025-06-01T00:00:00.000Z",
  "version": 2.0
})";

// A page in the recycle bin carrying every optional list.
const std::string kTrashedPage = R"({
  "schemaVersion": 2,
  "id": "t1",
  "slug": "drafts",
  "title": "Drafts",
  "pageTypes": [
    "note",
    "opinion"
  ],
  "content": {
    "delta": {
      "ops": [
        {
          "insert": {
            "image": "media/9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08.png"
          }
        },
        {
          "insert": "\n"
        }
      ]
    },
    "text": ""
  },
  "tags": [],
  "related": [
    {
      "slug": "ideas",
      "title": "Ideas",
      "relationship": "expands"
    }
  ],
  "mergedFrom": [],
  "mergedInto": [],
  "outgoingRelations": [
    {
      "id": "r1",
      "targetId": "p9",
      "targetSlug": "ideas",
      "targetTitle": "Ideas",
      "relationType": "builds_on",
      "confidence": 0.72,
      "reason": "same topic",
      "status": "pending",
      "createdAt": "2026-02-02T00:00:00.000Z",
      "source": "llm"
    }
  ],
  "unresolvedRelations": [
    {
      "relationId": "u1",
      "attemptedSlug": "missing-page",
      "attemptedTitle": "missing-page",
      "source": "wikilink",
      "relationType": "related",
      "confidence": 1.0,
      "capturedAt": "2026-02-02T00:00:00.000Z"
    }
  ],
  "groupId": null,
  "sourceUrl": "https://example.org/drafts",
  "annotations": [
    {
      "id": "a1",
      "kind": "conflict",
      "text": "Contradicts Ideas",
      "sourcePageId": "p9",
      "createdAt": "2026-02-03T00:00:00.000Z"
    }
  ],
  "lastRelationRecallAt": "2026-02-02T00:05:00.000Z",
  "createdAt": "2026-02-01T00:00:00.000Z",
  "updatedAt": "2026-02-03T00:00:00.000Z",
  "version": 4,
  "deletedAt": "2026-02-10T00:00:00.000Z"
})";

const std::string kManifest = R"({
  "schemaVersion": 2,
  "libraryId": "5a1e0c9d-7b3f-4c2a-9e8d-6f5a4b3c2d1e",
  "userId": "",
  "createdAt": "2026-01-01T00:00:00.000Z",
  "updatedAt": "2026-02-10T00:00:00.000Z",
  "pageCount": 12,
  "trashCount": 1,
  "groupCount": 2,
  "relationCount": 2,
  "trashOldestAt": "2026-02-10T00:00:00.000Z",
  "lastSyncHint": "device-b"
})";

// The second group uses another key order, an unknown field and a fractional order, and it lacks
// the timestamps.
const std::string kGroups = R"({
  "schemaVersion": 1,
  "groups": [
    {
      "id": "g-1",
      "name": "日记",
      "parentId": null,
      "order": 0,
      "createdAt": "2026-01-01T00:00:00.000Z",
      "updatedAt": "2026-01-01T00:00:00.000Z"
    },
    {
      "order": 1.5,
      "id": "g-2",
      "colour": "amber",
      "name": "Work",
      "parentId": "g-1"
    }
  ]
})";

// The second tombstone carries an extra field, which must survive the round trip.
const std::string kTombstones = R"({
  "schemaVersion": 1,
  "tombstones": [
    {
      "id": "g-9",
      "kind": "group",
      "deletedAt": "2026-01-20T00:00:00.000Z"
    },
    {
      "id": "p-3",
      "kind": "page",
      "deletedAt": "2026-01-21T00:00:00.000Z",
      "device": "b"
    }
  ]
})";

// Reads every field through the writing views, whose getters must not add anything.
void readEverything(Json& file) {
  // Page, relation, manifest and group readers all run on the same file whatever kind it is, so
  // each getter also meets records where its fields are absent. The file is non-const on purpose:
  // a getter that reached a missing field through the non-const operator[] would insert a null and
  // break the byte comparison.
  PageRecord page(file);
  (void)page.schemaVersion(), (void)page.id(), (void)page.idIsText(), (void)page.slug(), (void)page.slugIsText();
  (void)page.title(), (void)page.pageTypes(), (void)page.pageTypesAsStored(), (void)page.contentText();
  (void)page.contentDelta(), (void)page.hasContentText(), (void)page.summaryAsStored(), (void)page.tags();
  (void)page.mergedFrom(), (void)page.mergedInto(), (void)page.outgoingRelations(), (void)page.unresolvedRelations();
  (void)page.groupId(), (void)page.groupIdAsStored(), (void)page.sourceUrlAsStored(), (void)page.annotations();
  (void)page.lastRelationRecallAt(), (void)page.createdAtAsStored(), (void)page.updatedAt(), (void)page.updatedAtAsStored();
  (void)page.versionAsStored(), (void)page.isTrashed(), (void)page.deletedAt(), (void)page.deletedAtAsStored();
  // listField yields an empty list when the file has no relation list, so this loop runs only for
  // the trashed page.
  for (auto& r : listField(file, "outgoingRelations")) {
    const PageRelationView relation(r);
    (void)relation.id(), (void)relation.targetId(), (void)relation.relationType(), (void)relation.status();
    (void)relation.source(), (void)relation.hasSource(), (void)relation.targetSlugOrNull(), (void)relation.reasonOrNull();
  }
  Manifest manifest(file);
  (void)manifest.schemaVersion(), (void)manifest.pageCount(), (void)manifest.trashCount(), (void)manifest.groupCount();
  (void)manifest.relationCount(), (void)manifest.trashOldestAt();
  for (const auto& g : listField(file, "groups")) {
    const GroupRecordView group(g);
    (void)group.id(), (void)group.name(), (void)group.parentId(), (void)group.hasParentId(), (void)group.order();
  }
}

// The key-order checks rely on iteration following the stored order of the object.
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(RecordViews, FilesRoundTripAndSettersChangeOnlyTheirField) {
  const std::string later = "2026-03-01T00:00:00.000Z";
  // Built through PageRelation::make so the appended relation has exactly the shape the store
  // writes.
  const Json newRelation = PageRelation::make({"r2", "p7", "seven", "Seven", "related", 0.6, std::nullopt, "auto", later, "llm"});
  // Expected after setStatus: the trashed page's relation list with only the first status changed
  // from pending to auto.
  const Json confirmedRelations = [&] {
    Json list = Json::parse(kTrashedPage)["outgoingRelations"];
    list[0]["status"] = "auto";
    return list;
  }();
  // Expected after repairLegacyText: the legacy delta is kept, and the text becomes the body
  // without the merged-material frame and without its trailing newline.
  const Json repairedContent = Json{{"delta", Json::parse(kLegacyPage)["content"]["delta"]}, {"text", "kept body"}};
  const Json renamedGroups = [] {
    Json groups = Json::parse(kGroups)["groups"];
    groups[1]["name"] = "Office";
    return groups;
  }();

  // When touch is nullptr the case is read-only and field and expected are unused. Otherwise field
  // names the single top-level field that touch may change.
  const struct {
    const char* name;
    const std::string& file;
    // Changes one top-level field (nullptr: read only).
    std::function<void(Json&)> touch;
    const char* field;
    std::optional<Json> expected;  // the field's new value; nullopt: removed
  } cases[] = {
      {"created page, read", kCreatedPage, nullptr, nullptr, std::nullopt},
      {"foreign order, read", kForeignOrderPage, nullptr, nullptr, std::nullopt},
      {"wrong types, read", kWrongTypesPage, nullptr, nullptr, std::nullopt},
      {"legacy, read", kLegacyPage, nullptr, nullptr, std::nullopt},
      {"trashed, read", kTrashedPage, nullptr, nullptr, std::nullopt},
      {"manifest, read", kManifest, nullptr, nullptr, std::nullopt},
      {"groups, read", kGroups, nullptr, nullptr, std::nullopt},
      {"tombstones, read", kTombstones, nullptr, nullptr, std::nullopt},

      {"updatedAt in place", kCreatedPage, [&](Json& j) { PageRecord(j).setUpdatedAt(later); }, "updatedAt", Json(later)},
      {"absent optional field appended", kCreatedPage, [&](Json& j) { PageRecord(j).setLastRelationRecallAt(later); },
       "lastRelationRecallAt", Json(later)},
      {"group cleared amid unknown fields", kForeignOrderPage, [](Json& j) { PageRecord(j).setGroupId(nullptr); }, "groupId",
       Json(nullptr)},
      {"version raised where another writer put it", kForeignOrderPage,
       [](Json& j) { PageRecord(j).setVersion(PageRecord(j).version() + 1); }, "version", Json(8)},
      {"title of the wrong type replaced", kWrongTypesPage, [](Json& j) { PageRecord(j).setTitle("Forty-two"); }, "title",
       Json("Forty-two")},
      {"relation list of the wrong type becomes a list", kWrongTypesPage,
       [&](Json& j) { PageRecord(j).outgoingRelationsForUpdate().push_back(newRelation); }, "outgoingRelations",
       Json::array({newRelation})},
      {"fractional version raised", kLegacyPage, [](Json& j) { PageRecord(j).setVersion(PageRecord(j).version() + 1); },
       "version", Json(3)},
      {"legacy text repaired", kLegacyPage, [](Json& j) { EXPECT_TRUE(repairLegacyText(j)); }, "content", repairedContent},
      {"restored from trash", kTrashedPage, [](Json& j) { PageRecord(j).removeDeletedAt(); }, "deletedAt", std::nullopt},
      {"relation confirmed inside the page", kTrashedPage,
       [](Json& j) { PageRelation(PageRecord(j).outgoingRelationsForUpdate()[0]).setStatus("auto"); }, "outgoingRelations",
       confirmedRelations},
      {"manifest counter", kManifest, [](Json& j) { Manifest(j).setPageCount(13); }, "pageCount", Json(13)},
      {"manifest trash emptied", kManifest, [](Json& j) { Manifest(j).removeTrashOldestAt(); }, "trashOldestAt", std::nullopt},
      {"group renamed", kGroups, [](Json& j) { GroupRecord(j["groups"][1]).setName("Office"); }, "groups", renamedGroups},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parseFileText(c.file);
    // Every fixture must parse to an object, since the views and the key checks assume an object.
    ASSERT_TRUE(parsed && parsed->is_object());
    // This gate keeps a formatting slip in a fixture from being blamed on the views in the byte
    // comparisons below.
    ASSERT_EQ(toFileText(*parsed), c.file) << "fixture is not in the library's text form";
    // The copy is what gets touched; parsed stays as the reference for the key order and the
    // bytes.
    Json record = *parsed;
    // Getters run before touch in every case, so any getter side effect shows up in the read-only
    // and the write cases alike.
    readEverything(record);
    if (!c.touch) {
      EXPECT_EQ(toFileText(record), c.file);
      continue;
    }
    c.touch(record);
    const std::string field = c.field;
    // The other fields keep their order; the touched one keeps its place, or is appended
    // when it was absent, or is gone when removed.
    std::vector<std::string> expectedKeys = keysOf(*parsed);
    // Whether the field was present decides the expected key order. When nullopt is expected, the
    // field is removed. When it was absent, it goes to the end: lastRelationRecallAt is missing
    // from kCreatedPage, so it follows version. Otherwise it keeps its position.
    const bool wasPresent = parsed->contains(field);
    if (!c.expected) std::erase(expectedKeys, field);
    else if (!wasPresent) expectedKeys.push_back(field);
    EXPECT_EQ(keysOf(record), expectedKeys);
    if (c.expected) {
      ASSERT_TRUE(record.contains(field));
      EXPECT_EQ(record[field], *c.expected);
      // Json equality treats 3 and 3.0 as equal, so the type check is what catches the legacy 2.0
      // raised to a float 3.0 when an integer 3 is expected.
      EXPECT_EQ(record[field].type(), c.expected->type());
    }
    // Without the touched field the two files are the same to the byte.
    Json before = *parsed;
    Json after = record;
    // With the touched field gone from both copies, any change to another field's value, nested
    // order or formatting fails here. For group renamed the whole groups list is dropped, so its
    // inner bytes are checked by the renamedGroups comparison instead.
    before.erase(field);
    after.erase(field);
    EXPECT_EQ(toFileText(after), toFileText(before));
  }
}

TEST(RecordViews, WrongTypesReadAsTheStoreAlwaysReadThem) {
  const Json page = Json::parse(kWrongTypesPage);
  const PageRecordView view(page);
  EXPECT_FALSE(view.schemaVersion().has_value());  // "2" is not the number 2
  EXPECT_EQ(view.slug(), "");
  EXPECT_FALSE(view.slugIsText());
  EXPECT_EQ(view.title(), "");
  EXPECT_EQ(view.pageTypes(), Json::array());
  // The AsStored getters return the raw stored value whatever its type, while the typed getters
  // fall back.
  EXPECT_EQ(*view.pageTypesAsStored(), "concept");
  EXPECT_EQ(view.contentText(), "");
  // Content stored as plain text has no delta, so the delta reads as null and there is no content
  // text.
  EXPECT_TRUE(view.contentDelta().is_null());
  EXPECT_FALSE(view.hasContentText());
  EXPECT_EQ(view.mergedFrom(), Json::array());
  EXPECT_FALSE(view.groupId().has_value());
  EXPECT_EQ(*view.groupIdAsStored(), 7);
  EXPECT_EQ(view.updatedAt(), "");
  EXPECT_TRUE(view.updatedAtAsStored()->is_null());
  EXPECT_FALSE(view.isTrashed());  // deletedAt null
  EXPECT_FALSE(view.deletedAt().has_value());
  // version is read as Json::value reads it: a text version is an error, not 0.
  EXPECT_THROW((void)view.version(), nlohmann::json::type_error);
  // A stored 2.0 converts to the integer 2.
  EXPECT_EQ(PageRecordView(Json::parse(kLegacyPage)).version(), 2);
  // An absent version takes Json::value's fallback of 0 instead of throwing.
  EXPECT_EQ(PageRecordView(Json::object()).version(), 0);
  // Not even an object: everything reads as absent.
  const Json notAnObject = Json::array({1, 2});
  EXPECT_EQ(PageRecordView(notAnObject).id(), "");
  EXPECT_EQ(PageRecordView(notAnObject).contentText(), "");
  EXPECT_EQ(PageRecordView(notAnObject).groupIdAsStored(), nullptr);

  // Unlike version, manifest counts never throw. 3.9 truncates to 3, the text "2" reads as 0, a
  // negative -1 is kept, the absent relationCount is 0, and a numeric trashOldestAt reads as
  // absent.
  const Json manifest = Json{{"pageCount", 3.9}, {"trashCount", "2"}, {"groupCount", -1}, {"trashOldestAt", 5}};
  EXPECT_EQ(ManifestView(manifest).pageCount(), 3);
  EXPECT_EQ(ManifestView(manifest).trashCount(), 0);
  EXPECT_EQ(ManifestView(manifest).groupCount(), -1);
  EXPECT_EQ(ManifestView(manifest).relationCount(), 0);
  EXPECT_FALSE(ManifestView(manifest).trashOldestAt().has_value());
}

TEST(RecordViews, NormalisingKeepsTheFileAndAppendsWhatIsMissing) {
  const Json legacy = Json::parse(kLegacyPage);
  // The timestamp is used where a field needs a fresh time; the null updatedAt of the wrong-typed
  // page becomes this value below.
  const Json record = migratePageFileIfNeeded(legacy, "2026-03-01T00:00:00.000Z");
  // The stored fields first, as they were (schemaVersion joins at the end), then the
  // defaults of the missing ones in their defined order.
  std::vector<std::string> expected = keysOf(legacy);
  // These are appended because the legacy page lacks them. Fields it already holds, such as
  // mergedFrom and content, stay in place, and the optional summary, sourceUrl and annotations are
  // not added.
  for (const char* added : {"schemaVersion", "pageTypes", "tags", "related", "mergedInto", "outgoingRelations",
                            "unresolvedRelations", "groupId"})
    expected.push_back(added);
  EXPECT_EQ(keysOf(record), expected);
  // Migration leaves every stored value as it was, including the old merged-material frame in the
  // text and the fractional version.
  for (const auto& key : keysOf(legacy)) EXPECT_EQ(record[key], legacy[key]) << key;
  EXPECT_EQ(record["schemaVersion"], 2);
  EXPECT_TRUE(record["groupId"].is_null());

  // Fields of the wrong type are replaced where they stand.
  const Json wrong = Json::parse(kWrongTypesPage);
  const Json fixed = migratePageFileIfNeeded(wrong, "2026-03-01T00:00:00.000Z");
  std::vector<std::string> wrongKeys = keysOf(wrong);
  // Only the three missing lists are appended. Every wrong-typed field that is present is replaced
  // in its own position, so the leading keys keep their order.
  for (const char* added : {"related", "mergedInto", "unresolvedRelations"}) wrongKeys.push_back(added);
  EXPECT_EQ(keysOf(fixed), wrongKeys);
  EXPECT_EQ(fixed["title"], "");
  EXPECT_EQ(fixed["outgoingRelations"], Json::array());
  EXPECT_EQ(fixed["content"]["text"], "");
  EXPECT_EQ(fixed["groupId"], 7);  // present, so kept whatever its type
  EXPECT_EQ(fixed["updatedAt"], "2026-03-01T00:00:00.000Z");
  // A text version is not parsed; it becomes 1.
  EXPECT_EQ(fixed["version"], 1);
}

// A store operation that rewrites a page file in place leaves every other byte alone.
TEST(RecordViews, StoreRewriteKeepsAForeignFileByteForByte) {
  StoreFixture f;
  const std::string id = "c4d0e6f2-1111-4a2b-8c3d-222233334444";
  f.writeRaw("pages/" + id + ".json", kForeignOrderPage);
  // The store moves the foreign page from group g-1 to g-2 and rewrites its file in place.
  setPageGroup(f.ctx(), "", id, std::string("g-2"));
  // Only the groupId value differs, so the rewrite must keep the foreign key order, the unknown
  // x-sync object, the unescaped CJK text, the two-space indent and the missing trailing newline.
  const std::string expected = [] {
    std::string text = kForeignOrderPage;
    const std::string from = R"("groupId": "g-1")";
    text.replace(text.find(from), from.size(), R"("groupId": "g-2")");
    return text;
  }();
  EXPECT_EQ(*f.files().readText(f.pagesDir() + "/" + id + ".json"), expected);
}

}  // namespace
}  // namespace tessaron::store
