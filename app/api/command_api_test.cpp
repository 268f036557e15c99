/*
 * Exercises the command layer as the front ends reach it, mostly through a Runtime kept in memory.
 * It covers the error envelopes for unknown commands and mistyped arguments, page-screen commands
 * whose results are checked against their declarations, and refusal of a duplicate command name.
 * It also covers results and errors carried through the worker pool, job progress, cancellation
 * and failure, ISO time text round trips, and the layout of version-4 UUIDs. Each test builds its
 * own Runtime or core objects, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <filesystem>
#include <thread>

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/command_table.h"
#include "app/core/event_bus.h"
#include "app/core/jobs.h"
#include "app/core/random.h"
#include "app/api/runtime.h"
#include "app/core/worker_pool.h"

namespace tessaron::api {
using namespace core;
namespace {

// Each case pairs a command and its arguments with the exact envelope errorEnvelope must build. An
// unknown name gives NotFound with 404. A missing field, a wrong JSON type or a value outside an
// enumeration gives BadRequest with 400, and the message names the command, the field and the
// mismatch.
TEST(CommandTable, ErrorEnvelopes) {
  RuntimeOptions options;
  options.memory = true;
  Runtime runtime(options);

  struct Case {
    const char* command;
    Json args;
    Json envelope;
  } cases[] = {
      {"no.such", Json::object(), {{"name", "NotFound"}, {"message", "unknown command: no.such"}, {"status", 404}}},
      {"fs.fsReadText", Json::object(),
       {{"name", "BadRequest"}, {"message", "bad arguments for fs.fsReadText: path: required"}, {"status", 400}}},
      {"fs.fsReadText", {{"path", 5}},
       {{"name", "BadRequest"}, {"message", "bad arguments for fs.fsReadText: path: expected a path, got number"}, {"status", 400}}},
      {"store.typeDisplay", {{"type", "note"}, {"primary", "yes"}},
       {{"name", "BadRequest"}, {"message", "bad arguments for store.typeDisplay: primary: expected a boolean, got string"}, {"status", 400}}},
      {"store.addAnnotation", {{"pageId", "p"}, {"kind", "rumour"}, {"text", "t"}},
       {{"name", "BadRequest"},
        {"message", "bad arguments for store.addAnnotation: kind: expected one of \"outdated\", \"conflict\", \"note\""},
        {"status", 400}}},
  };
  for (const auto& c : cases) {
    try {
      // Every case here must throw; getting past invoke means the command accepted input it should
      // refuse.
      runtime.invoke(c.command, c.args);
      ADD_FAILURE() << c.command;
    } catch (const std::exception& e) {
      EXPECT_EQ(errorEnvelope(e), c.envelope) << c.command;
    }
  }
  // An exception that is not a CommandError still gets an envelope, named "Error" and with no
  // status key. A CommandError's toJson adds the detail only when one is given.
  EXPECT_EQ(errorEnvelope(std::runtime_error("boom")), Json({{"name", "Error"}, {"message", "boom"}}));
  EXPECT_EQ(CommandError("ApiException", "bad", 401, Json("expired")).toJson(),
            Json({{"name", "ApiException"}, {"message", "bad"}, {"status", 401}, {"detail", "expired"}}));
}

// The commands of the page screens, called as the interface calls them: every result
// must fit its declaration (the test build checks), and a stale save comes back as a
// VersionConflict the editor can tell apart.
TEST(CommandTable, PageScreenCommandsFitTheirDeclarations) {
  RuntimeOptions options;
  options.memory = true;
  // With checkResults on, the table checks every result against its command's declared result
  // type, so an ill-shaped reply fails the call itself.
  options.checkResults = true;
  Runtime runtime(options);
  // The delta links to "Topic" before any page of that name exists; the test expects
  // outgoingRelations to be empty right after creation.
  const Json body{{"ops", Json::array({Json{{"insert", "see "}},
                                       Json{{"insert", "Topic"}, {"attributes", {{"link", "wikilink://Topic"}}}},
                                       Json{{"insert", "\n"}}})}};
  const Json page = runtime.invoke("store.createPage", {{"id", "p1"}, {"title", "Home page"}, {"delta", body},
                                                       {"llmResponse", {{"pageTypes", {"note"}}, {"tags", {"a"}}}}});
  EXPECT_EQ(page["outgoingRelations"], Json::array());
  // The new page's slug "topic" is derived from the name "Topic". After this call the home list
  // holds two cards: p1 and the new page.
  const Json created = runtime.invoke("store.createPageForLink", {{"fromPageId", "p1"}, {"name", "Topic"}, {"linkTarget", "Topic"}});
  EXPECT_EQ(created["slug"], "topic");
  EXPECT_EQ(runtime.invoke("shell.listHomePages", Json::object())["cards"].size(), 2u);
  // "home" matches only the title "Home page". "top" with p1 excluded leaves only the Topic page.
  // The slug "home-page" comes from p1's title.
  EXPECT_EQ(runtime.invoke("store.filterPagesByText", {{"query", "home"}})["matched"], 1);
  EXPECT_EQ(runtime.invoke("store.rankLibraryPagesForLink", {{"query", "top"}, {"excludeId", "p1"}}).size(), 1u);
  EXPECT_EQ(runtime.invoke("store.resolveWikilinkTarget", {{"target", "topic"}})["slug"], "topic");
  EXPECT_EQ(runtime.invoke("store.readPageView", {{"slug", "home-page"}})["state"], "live");
  EXPECT_EQ(runtime.invoke("store.pageTypeCatalogue", Json::object()).size(), 13u);
  const Json current = runtime.invoke("store.readPageById", {{"id", "p1"}});
  try {
    // expectedVersion is one less than the stored version, so the save is stale. It must fail as
    // VersionConflict with 409, and the detail must carry the current version so the editor can
    // tell this apart from other errors.
    runtime.invoke("store.updatePage", {{"id", "p1"}, {"title", "x"}, {"expectedVersion", current["version"].get<int>() - 1}});
    ADD_FAILURE() << "a stale save must be refused";
  } catch (const std::exception& e) {
    const Json envelope = errorEnvelope(e);
    EXPECT_EQ(envelope["name"], "VersionConflict");
    EXPECT_EQ(envelope["status"], 409);
    EXPECT_EQ(envelope["detail"]["version"], current["version"]);
  }
}

TEST(CommandTable, DuplicateNamesAreAProgrammingError) {
  CommandTable t;
  // The second add under "a.b" must throw logic_error rather than replace the first entry.
  t.add({"a.b", "one", object({}), integer()}, [](Context&, const Json&) { return Json(1); });
  EXPECT_THROW(t.add({"a.b", "two", object({}), integer()}, [](Context&, const Json&) { return Json(2); }), std::logic_error);
}

TEST(Runtime, SubmitRunsOnThePoolAndCarriesErrors) {
  RuntimeOptions options;
  options.memory = true;
  Runtime runtime(options);
  // submit runs the command on the pool; "/a/" normalizes to "/a/library".
  auto ok = runtime.submit("fs.normalizeToLibraryPath", {{"path", "/a/"}});
  EXPECT_EQ(ok.get(), Json("/a/library"));
  // An unknown command fails on the worker, and get() rethrows the same CommandError type.
  auto bad = runtime.submit("no.such", Json::object());
  EXPECT_THROW(bad.get(), CommandError);
  // The in-memory mode keeps files in the fallback store.
  const auto lib = runtime.invoke("fs.getActiveLibraryPath", Json::object()).get<std::string>();
  runtime.invoke("fs.fsWriteText", {{"path", lib + "/pages/x.json"}, {"text", "{}"}});
  EXPECT_EQ(runtime.invoke("fs.fsListFiles", {{"path", lib + "/pages"}}), Json::array({"x.json"}));
  // Reading a file that does not exist yields JSON null, not an exception.
  EXPECT_EQ(runtime.invoke("fs.fsReadText", {{"path", lib + "/pages/missing.json"}}), Json(nullptr));
}

TEST(Jobs, ReportProgressFinishAndCancel) {
  EventBus events;
  std::mutex m;
  std::vector<Json> seen;
  // Jobs publish events from pool threads, so the subscriber guards `seen` with the mutex and
  // keeps only events named "job".
  events.subscribe([&](const std::string& name, const Json& payload) {
    std::lock_guard lock(m);
    if (name == "job") seen.push_back(payload);
  });
  WorkerPool pool(2);
  JobManager jobs(events, pool);

  // Three progress calls, then a returned result; the final status is "done" and carries the
  // result.
  const auto done = jobs.start("import", [](JobHandle& job) {
    for (int i = 1; i <= 3; ++i) job.progress("importing", i, 3, "file " + std::to_string(i));
    return Json{{"imported", 3}};
  });
  auto status = jobs.wait(done);
  EXPECT_EQ(status["state"], "done");
  EXPECT_EQ(status["result"]["imported"], 3);

  // The started/release handshake makes sure the cancel request arrives while the job is running.
  // Only after release does the job reach checkpoint, which is where it observes the request and
  // ends as "cancelled".
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  const auto cancelled = jobs.start("sync", [&](JobHandle& job) {
    started = true;
    while (!release) std::this_thread::yield();
    job.checkpoint();
    return Json(nullptr);
  });
  while (!started) std::this_thread::yield();
  EXPECT_TRUE(jobs.cancel(cancelled));
  release = true;
  EXPECT_EQ(jobs.wait(cancelled)["state"], "cancelled");
  // cancel returns false once a job has ended.
  EXPECT_FALSE(jobs.cancel(cancelled)) << "a finished job cannot be cancelled";

  // A CommandError thrown from the job body ends it as "failed", and its non-ASCII message comes
  // through unchanged. An unknown job id gives nullopt.
  const auto failed = jobs.start("export", [](JobHandle&) -> Json { throw CommandError("Error", "磁盘已满"); });
  auto failure = jobs.wait(failed);
  EXPECT_EQ(failure["state"], "failed");
  EXPECT_EQ(failure["error"]["message"], "磁盘已满");
  EXPECT_EQ(jobs.status("job-999"), std::nullopt);

  // The lock is taken before reading `seen` because the subscriber writes to it from other
  // threads.
  std::lock_guard lock(m);
  std::vector<std::string> stagesOfFirst;
  for (const auto& e : seen)
    if (e["jobId"] == done) stagesOfFirst.push_back(e["stage"]);
  // The first job's events are its three progress stages followed by a final "done" stage.
  EXPECT_EQ(stagesOfFirst, (std::vector<std::string>{"importing", "importing", "importing", "done"}));
}

TEST(Clock, IsoFormatRoundTrips) {
  // Each pair must format and parse back exactly. The cases include a leap day with milliseconds
  // and -1 ms, which falls in the previous second at .999.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {951782400123, "2000-02-29T00:00:00.123Z"},
      {1700000000000, "2023-11-14T22:13:20.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& [ms, text] : cases) {
    EXPECT_EQ(formatIsoUtc(ms), text);
    std::int64_t parsed = 0;
    ASSERT_TRUE(parseIsoUtc(text, parsed)) << text;
    EXPECT_EQ(parsed, ms);
  }
  std::int64_t out = 0;
  // Rejected inputs: empty text, a date with no time, month 13, no trailing Z, and a fraction with
  // no digits.
  for (const char* bad : {"", "2023-11-14", "2023-13-01T00:00:00.000Z", "2023-11-14T22:13:20.000", "2023-11-14T22:13:20.Z"})
    EXPECT_FALSE(parseIsoUtc(bad, out)) << bad;
}

TEST(Random, UuidV4Shape) {
  // A fixed seed of 42 makes the hundred ids repeatable. Offset 14 must be the version digit '4',
  // and offset 19 must be one of 8, 9, a, b; all hundred ids must differ.
  SeededRandom random(42);
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const auto id = random.uuidV4();
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace tessaron::api
