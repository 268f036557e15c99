/*
 * Checks that the fast page parser gives exactly what the general parser gives, and exercises the
 * fields derived on top of both. A table of texts covers repeated keys, every kind of number,
 * minus zero, deep nesting, encoding faults and relations in each position. Each text goes through
 * parseCachedPage and parseCachedPageSlowly, and every output is compared. Further tests cover the
 * lower-cased link fields, the mention filter over packed relations, and previews cut from the
 * start of long texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <random>

#include "app/store/cached_page.h"
#include "app/store/library_files.h"
#include "app/store/relation_views.h"
#include "app/text/utf16.h"
#include "app/text/utf8.h"

namespace tessaron::store {
namespace {

// Equal values of equal JSON types all the way down (the general parser tells signed,
// unsigned and floating numbers apart; so must the fast one).
bool sameValue(const Json& a, const Json& b) {
  // Types must match before values are compared, so numbers equal in value but stored as different
  // kinds fail. Equal values also imply equal sizes, so the walks below never run past the end of
  // `b`.
  if (a.type() != b.type() || a != b) return false;
  if (a.is_object()) {
    auto ia = a.begin();
    auto ib = b.begin();
    // Members are compared pairwise in order, so the same keys in another order fail.
    for (; ia != a.end(); ++ia, ++ib)
      if (ia.key() != ib.key() || !sameValue(*ia, *ib)) return false;
  } else if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!sameValue(a[i], b[i])) return false;
  }
  return true;
}

TEST(CachedPage, FastParseEqualsTheGeneralParser) {
  // These are 1500 nested arrays, deeper than the fast parser accepts, so the general parser
  // decides this case.
  const std::string deep = std::string(1500, '[') + std::string(1500, ']');
  const struct {
    const char* name;
    std::string text;
    bool parsed;
  } cases[] = {
      {"plain record",
       R"({"schemaVersion":2,"id":"a","slug":"s","title":"T","content":{"delta":{"ops":[{"insert":"x\n"}]},"text":"Body 文本"},"tags":["t",1],"version":3})",
       true},
      {"unknown fields and numbers of every kind",
       R"({"id":"a","n":5,"neg":-5,"big":18446744073709551615,"f":1.5,"tiny":1e-400,"nz":-0.0,"e":10E-1,"z":0,"x":{"deep":[null,true,false,"\u0000\ud83d\ude00"]}})",
       true},
      {"repeated keys keep the first place and the last value",
       R"({"id":"a","slug":"one","content":{"text":"first"},"slug":"two","content":{"text":"x","text":"second"}})", true},
      {"a later content that is not an object clears the text", R"({"id":"a","content":{"text":"t"},"content":7})", true},
      {"text that is not text", R"({"id":"a","content":{"text":["t"]}})", true},
      {"integer minus zero", "{\"id\":\"a\",\"version\": -0}", true},
      {"minus zero in an array", "{\"id\":\"a\",\"v\":[1,-0]}", true},
      {"minus zero only inside text", R"({"id":"a","updatedAt":"2026-01-01T00:00:00.000Z","title":"x-0"})", true},
      {"integer beyond 64 bits", R"({"id":"a","version":18446744073709551616,"low":-9223372036854775809})", true},
      {"byte order mark", "\xEF\xBB\xBF{\"id\":\"a\"}", true},
      {"trailing NUL", std::string("{\"id\":\"a\"}\0", 11), true},
      {"merged blocks hidden from the preview",
       R"({"id":"a","content":{"text":"top\n--- BEGIN-MERGED-FROM: b ---\nmiddle\n--- END-MERGED-FROM: b ---\nend"}})", true},
      {"legacy merged text", R"({"id":"a","content":{"delta":{"ops":[{"insert":"kept\n"}]},"text":"<!-- BEGIN-MERGED-FROM: b -->old"}})", true},
      {"old schema and deleted", R"({"schemaVersion":1,"id":"a","deletedAt":"2026-01-01T00:00:00.000Z"})", true},
      {"deletedAt null", R"({"schemaVersion":2,"id":"a","deletedAt":null})", true},
      {"id and slug not text", R"({"id":3,"slug":null})", true},
      {"nesting beyond the fast parser's depth", "{\"id\":\"a\",\"x\":" + deep + "}", true},
      {"relations between other fields, numbers of every kind",
       R"({"id":"a","outgoingRelations":[{"id":"r","targetId":"b","confidence":1.0,"n":2,"neg":-3,"nz":-0.0,"s":"\u2028é\"\\"}],"content":{"text":"t"},"version":1})",
       true},
      {"relations last", R"({"id":"a","content":{"text":"t"},"outgoingRelations":[]})", true},
      {"relations first, repeated", R"({"outgoingRelations":[1],"id":"a","outgoingRelations":[{"targetId":"b"}]})", true},
      {"relations not a list", R"({"id":"a","outgoingRelations":{"targetId":"b"}})", true},
      {"relations with repeated and odd members",
       R"({"id":"a","outgoingRelations":[{"targetId":"b","targetId":"c","status":5},"x",{"status":"pending","status":"auto"}]})", true},
      {"not an object", "[1,2]", false},
      {"number overflow", R"({"id":"a","n":1e400})", false},
      {"unescaped control character", "{\"id\":\"a\x01\"}", false},
      {"lone surrogate", R"({"id":"\ud800"})", false},
      {"invalid UTF-8", "{\"id\":\"\xC3\x28\"}", false},
      {"trailing garbage", R"({"id":"a"} x)", false},
      {"trailing comma", R"({"id":"a",})", false},
      {"empty", "", false},
      {"white space only", " \n", false},
  };
  // The slow parser is held to each case's expected `parsed` flag, and the fast parser to every
  // output of the slow one.
  for (const auto& c : cases) {
    const auto fast = parseCachedPage("a.json", c.text);
    const auto slow = parseCachedPageSlowly("a.json", c.text);
    EXPECT_EQ(slow->parsed, c.parsed) << c.name;
    EXPECT_EQ(fast->parsed, slow->parsed) << c.name;
    EXPECT_TRUE(sameValue(fast->fields, slow->fields)) << c.name << "\n" << fast->fields.dump() << "\n" << slow->fields.dump();
    // The doubles -0.0 and 0.0 compare equal, so only the dumped text can tell the "nz" members
    // apart.
    EXPECT_EQ(fast->fields.dump(), slow->fields.dump()) << c.name;
    // For "relations first, repeated" both must give 0. The first outgoingRelations comes before
    // "id", and the repeat keeps that place while its value [{"targetId":"b"}] replaces [1].
    EXPECT_EQ(fast->relationsPlace, slow->relationsPlace) << c.name;
    EXPECT_TRUE(sameValue(fast->outgoingRelations(), slow->outgoingRelations())) << c.name;
    // What lint reads without building nodes equals the parsed relations.
    std::vector<std::pair<std::string, std::string>> visited, expected;
    // For "relations with repeated and odd members" the visits are (c, ""), ("", "") for the text
    // item "x", and ("", auto). A repeated key counts with its last value, and a status that is
    // not text reads as "".
    fast->visitRelations([&](std::size_t, std::string_view target, std::string_view status) { visited.emplace_back(target, status); });
    for (const auto& relation : fast->outgoingRelations())
      expected.emplace_back(PageRelationView(relation).targetId(), PageRelationView(relation).status());
    EXPECT_EQ(visited, expected) << c.name;
    if (slow->parsed) {
      // Fields and packed relations together are the record as the general parser reads it.
      auto read = parseFileText(c.text);
      ASSERT_TRUE(read) << c.name;
      Json whole = std::move(*read);
      // lightRecord must rebuild this record: the fields with the relations put back at
      // relationsPlace.
      whole.erase("content");
      EXPECT_TRUE(sameValue(fast->lightRecord(), whole)) << c.name << "\n" << fast->lightRecord().dump() << "\n" << whole.dump();
      EXPECT_TRUE(sameValue(slow->lightRecord(), whole)) << c.name;
      EXPECT_FALSE(fast->fields.contains("outgoingRelations")) << c.name;
      const Json& stored = whole.contains("outgoingRelations") ? whole["outgoingRelations"] : Json();
      // Relations stored as something other than an array, as in "relations not a list", must come
      // out as an empty array.
      EXPECT_TRUE(sameValue(fast->outgoingRelations(), stored.is_array() ? stored : Json::array())) << c.name;
    }
    EXPECT_EQ(fast->fileName, "a.json") << c.name;
    EXPECT_EQ(fast->id, slow->id) << c.name;
    EXPECT_EQ(fast->slug, slow->slug) << c.name;
    EXPECT_EQ(fast->deleted, slow->deleted) << c.name;
    EXPECT_EQ(fast->safeId, slow->safeId) << c.name;
    EXPECT_EQ(fast->text, slow->text) << c.name;
    EXPECT_EQ(fast->summaryPreview(), slow->summaryPreview()) << c.name;
    EXPECT_EQ(fast->plainPreview, slow->plainPreview) << c.name;
    EXPECT_EQ(fast->needsRewrite, slow->needsRewrite) << c.name;
    EXPECT_EQ(fast->updatedAt, slow->updatedAt) << c.name;
  }
}

TEST(CachedPage, DerivedFields) {
  // The legacy comment in the text sends this page to the general parser. Its summary is rebuilt
  // from the delta's "kept\n", while the plain preview keeps the raw text.
  const auto page = parseCachedPage(
      "a.json", R"({"schemaVersion":2,"id":"a","slug":"s","content":{"delta":{"ops":[{"insert":"kept\n"}]},"text":"<!-- BEGIN-MERGED-FROM: b -->old"},"deletedAt":"2026-01-01T00:00:00.000Z"})");
  ASSERT_TRUE(page->parsed);
  EXPECT_FALSE(page->fields.contains("content"));
  EXPECT_EQ(page->id, "a");
  EXPECT_EQ(page->slug, "s");
  EXPECT_TRUE(page->deleted);
  EXPECT_EQ(page->summaryPreview(), "kept");  // rebuilt from the body
  EXPECT_EQ(page->plainPreview, "<!-- BEGIN-MERGED-FROM: b -->old");
  EXPECT_TRUE(page->needsRewrite);  // legacy text is repaired on read
  // Schema 2 with plain text needs no rewrite, while a version stored as the text "2" does.
  EXPECT_FALSE(parseCachedPage("a.json", R"({"schemaVersion":2,"content":{"text":"t"}})")->needsRewrite);
  EXPECT_TRUE(parseCachedPage("a.json", R"({"schemaVersion":"2"})")->needsRewrite);
  EXPECT_FALSE(parseCachedPage("a.json", std::nullopt)->parsed);
}

// In the first case only "Z" changes. The lowered tag list is started there with the unchanged "y"
// copied in, then "z" and "中" follow. In the third case the number 3 is not a tag, and a missing
// title and slug lower to "".
TEST(CachedPage, LowerCasedFieldsForLinkMatching) {
  const struct {
    const char* record;
    const char* title;
    const char* slug;
    std::vector<std::string> tags;
  } cases[] = {
      {R"({"id":"a","title":"Ab 中","slug":"ab","tags":["y","Z","中"]})", "ab 中", "ab", {"y", "z", "中"}},
      {R"({"id":"a","title":"ab","slug":"AB","tags":["X"]})", "ab", "ab", {"x"}},
      {R"({"id":"a","tags":["y",3,"中"]})", "", "", {"y", "中"}},
  };
  for (const auto& c : cases) {
    const auto page = parseCachedPage("a.json", c.record);
    ASSERT_TRUE(page->parsed) << c.record;
    EXPECT_EQ(page->titleLower, c.title) << c.record;
    EXPECT_EQ(page->slugLower, c.slug) << c.record;
    EXPECT_EQ(page->tagsLower(), c.tags) << c.record;
  }
}

TEST(CachedPage, RelationsMayMentionNeverMissesAnIdTheyHold) {
  const auto page = parseCachedPage(
      "a.json", R"({"id":"a","outgoingRelations":[{"id":"r-1","targetId":"页面\u0042","reason":"say \"hi\"\n"}]})");
  ASSERT_TRUE(page->parsed);
  for (const char* held : {"r-1", "页面B", "say \"hi\"\n", "hi"}) EXPECT_TRUE(page->relationsMayMention(held)) << held;
  EXPECT_FALSE(page->relationsMayMention("r-2"));
  EXPECT_FALSE(parseCachedPage("b.json", R"({"id":"b"})")->relationsMayMention("r-1"));
}

TEST(CachedPage, PreviewOfLongTextsEqualsDecodingAll) {
  // Previews decode only the start of a long text; malformed and astral sequences around
  // the cut must come out as if the whole text had been decoded.
  const std::string pieces[] = {"a", "\xC3\xA9", "\xE5\xAD\xA6", "\xF0\x9F\x98\x80", "\xF0\x9F", "\xE5", "\x80", "\xFF", "\n"};
  const std::size_t limits[] = {0, 1, 2, 3, 7, 200};
  // A fixed seed makes a failing round reproducible. Up to 899 pieces give texts ranging from
  // empty to far past 200 units.
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t count = rng() % 900;
    for (std::size_t i = 0; i < count; ++i) text += pieces[rng() % std::size(pieces)];
    // Each limit compares the byte-level prefix with decoding the whole text to UTF-16, cutting
    // there and encoding back. Small limits put the cut among the first few pieces, malformed ones
    // included.
    for (const std::size_t units : limits) {
      const std::string whole = text::encodeUtf8(text::utf16Prefix(text::decodeUtf8(text), units));
      ASSERT_EQ(text::utf16Prefix(text, units), whole) << "round " << round << " units " << units;
    }
  }
}

}  // namespace
}  // namespace tessaron::store
