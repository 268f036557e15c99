/*
 * Tests readPageView's three states, createPageForLink's page, relation and link rewrite, and
 * updatePage's version check. Each test uses a fresh StoreFixture. Pages are created through
 * createPage, and some are edited on disk with readJson and writeRaw to reach a stored state
 * directly.
 */
#include "app/store/page_view.h"

#include <gtest/gtest.h>

#include "app/core/command_error.h"
#include "app/store/groups.h"
#include "app/store/merges.h"
#include "app/store/pages.h"
#include "app/store/relations.h"
#include "app/store/test_support.h"
#include "app/store/trash.h"

namespace tessaron::store {
namespace {

using testing::StoreFixture;

Json page(StoreFixture& f, const std::string& id, const std::string& title, const std::string& html) {
  return createPage(f.ctx(), Json{{"id", id}, {"title", title}, {"html", html}});
}

TEST(PageView, LiveMergedAwayAndMissing) {
  StoreFixture f;
  const Json group = createGroup(f.ctx(), f.library(), "读书", std::nullopt);
  createPage(f.ctx(), Json{{"id", "a"}, {"title", "Alpha"}, {"html", "<h2>Intro</h2><p>x &lt;b&gt; <b>y</b></p>"},
                           {"groupId", group["id"]}});
  page(f, "b", "Beta", "<p>beta</p>");
  // A page written without types shows the effective "note".
  auto raw = *f.readJson("pages/b.json");
  // Emptying pageTypes in the file itself is how the test reaches a record whose effective types
  // fall back to note.
  raw["pageTypes"] = Json::array();
  f.writeRaw("pages/b.json", raw.dump(2));

  const Json live = readPageView(f.ctx(), "alpha");
  EXPECT_EQ(live["state"], "live");
  EXPECT_FALSE(live["page"].contains("content")) << "the body travels rendered, not as a document";
  EXPECT_EQ(live["page"]["id"], "a");
  // The expected HTML shows that a heading gets an id derived from its text, escaped text stays
  // escaped and bold becomes strong.
  EXPECT_EQ(live["bodyHtml"], R"(<h2 id="ts-h-intro">Intro</h2><p>x &lt;b&gt; <strong>y</strong></p>)");
  EXPECT_EQ(live["effectiveTypes"], Json::array({"concept"}));
  EXPECT_EQ(live["group"]["name"], "读书");
  EXPECT_EQ(readPageView(f.ctx(), "beta")["effectiveTypes"], Json::array({"note"}));
  EXPECT_EQ(readPageView(f.ctx(), "beta")["group"], nullptr);

  // After the merge, b sits in the recycle bin with a mergedInto entry naming alpha, so its slug
  // resolves to merged-away and its old body still renders.
  mergePageInto(f.ctx(), "b", "a", std::string("same topic"), {});
  const Json merged = readPageView(f.ctx(), "beta");
  EXPECT_EQ(merged["state"], "merged-away");
  EXPECT_EQ(merged["page"]["mergedInto"][0]["sourceSlug"], "alpha");
  EXPECT_EQ(merged["bodyHtml"], "<p>beta</p>");

  EXPECT_EQ(readPageView(f.ctx(), "nope"), (Json{{"state", "missing"}}));
  // A page put in the recycle bin without a merge is missing, not merged away.
  page(f, "c", "Gamma", "<p>g</p>");
  // archivePageToTrash moves c to the bin without a mergedInto entry, so the lookup reports
  // missing.
  archivePageToTrash(f.ctx(), f.library(), *readPageById(f.ctx(), "c"));
  EXPECT_EQ(readPageView(f.ctx(), "gamma")["state"], "missing");
}

TEST(PageView, CreatingALinkedPageKeepsTheLinkAndItsRelation) {
  StoreFixture f;
  createPage(f.ctx(), Json{{"id", "src"}, {"title", "Source"},
                           {"delta", Json{{"ops", Json::array({Json{{"insert", "see "}},
                                                               Json{{"insert", "New Topic"}, {"attributes", {{"link", "wikilink://New%20Topic"}}}},
                                                               Json{{"insert", "\n"}}})}}}});
  // The name has surrounding spaces and the target is the link's escaped text; the title comes out
  // trimmed, and the link is rewritten to the new slug, as checked below.
  const Json created = createPageForLink(f.ctx(), "src", "  New Topic ", std::string("New%20Topic"));
  EXPECT_EQ(created["title"], "New Topic");
  EXPECT_EQ(created["pageTypes"], Json::array({"note"}));
  EXPECT_EQ(created["tags"], Json::array());
  // The empty summary passed through llmResponse does not end up as a field of the created record.
  EXPECT_FALSE(created.contains("summary"));

  auto relationsOfSource = [&] { return (*readPageById(f.ctx(), "src"))["outgoingRelations"]; };
  ASSERT_EQ(relationsOfSource().size(), 1u);
  EXPECT_EQ(relationsOfSource()[0]["targetId"], created["id"]);
  EXPECT_EQ(relationsOfSource()[0]["reason"], "manual wikilink: [[New Topic]]");
  EXPECT_EQ(relationsOfSource()[0]["source"], "manual");
  EXPECT_EQ(relationsOfSource()[0]["confidence"], 1);
  // The relation is stored in both directions: the new page also gets an outgoing relation back to
  // the source.
  const Json twins = (*readPageById(f.ctx(), created["id"].get<std::string>()))["outgoingRelations"];
  ASSERT_EQ(twins.size(), 1u);
  EXPECT_EQ(twins[0]["targetId"], "src");

  // The link now names the new page, so saving the source again keeps the relation
  // (the old target text would have been recorded as unresolved and the relation dropped).
  const Json source = *readPageById(f.ctx(), "src");
  EXPECT_EQ(source["content"]["delta"]["ops"][1]["attributes"]["link"], "wikilink://new-topic");
  // Saving the same delta again re-derives relations from the links; because the link now names
  // new-topic, the relation survives and nothing is left unresolved.
  updatePage(f.ctx(), Json{{"id", "src"}, {"delta", source["content"]["delta"]}});
  EXPECT_EQ(relationsOfSource().size(), 1u);
  EXPECT_TRUE((*readPageById(f.ctx(), "src"))["unresolvedRelations"].empty());

  EXPECT_THROW(createPageForLink(f.ctx(), "src", "   ", std::nullopt), core::CommandError);
  // Without a linking page the page is still made.
  EXPECT_EQ(createPageForLink(f.ctx(), "gone", "Orphan", std::nullopt)["slug"], "orphan");
}

TEST(PageView, ASaveFromAStaleCopyIsRefusedNotApplied) {
  StoreFixture f;
  page(f, "p", "Page", "<p>one</p>");
  // expectedVersion 1 matches the stored version, so this save is applied and raises the version
  // to 2.
  const Json first = updatePage(f.ctx(), Json{{"id", "p"}, {"title", "Page"}, {"expectedVersion", 1},
                                               {"delta", Json{{"ops", Json::array({Json{{"insert", "two\n"}}})}}}});
  EXPECT_EQ(first["version"], 2);
  try {
    // This save still claims version 1, so it is refused with a 409 VersionConflict whose detail
    // carries the current version 2, and neither its title nor its body is applied.
    updatePage(f.ctx(), Json{{"id", "p"}, {"title", "Other"}, {"expectedVersion", 1},
                             {"delta", Json{{"ops", Json::array({Json{{"insert", "three\n"}}})}}}});
    FAIL() << "a save from version 1 must not overwrite version 2";
  } catch (const core::CommandError& e) {
    EXPECT_EQ(e.name(), "VersionConflict");
    EXPECT_EQ(e.status(), 409);
    EXPECT_EQ((*e.detail())["version"], 2);
  }
  // Reading back confirms the stored page is exactly the one from the first save: body two, title
  // Page, version 2.
  const Json stored = *readPageById(f.ctx(), "p");
  EXPECT_EQ(stored["content"]["text"], "two");
  EXPECT_EQ(stored["title"], "Page");
  EXPECT_EQ(stored["version"], 2);
  // Without expectedVersion (the background metadata refresh) the save goes through.
  EXPECT_EQ(updatePage(f.ctx(), Json{{"id", "p"}, {"title", "Other"}})["version"], 3);
}

}  // namespace
}  // namespace tessaron::store
