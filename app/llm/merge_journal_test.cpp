// A crash between creating the page for a merge and the merge itself: what is left is a
// page the next run finishes merging (or removes), never a stray page.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "app/core/clock.h"
#include "app/core/event_bus.h"
#include "app/core/jobs.h"
#include "app/core/random.h"
#include "app/core/worker_pool.h"
#include "app/fs/disk_file_system.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/fs/library_locks.h"
#include "app/llm/fake_service.h"
#include "app/llm/ingest_pipeline.h"
#include "app/llm/ingest_test_support.h"
#include "app/llm/merge_journal.h"
#include "app/store/manifest.h"
#include "app/store/merges.h"
#include "app/store/page_files.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"
#include "app/store/relation_views.h"
#include "app/store/test_support.h"
#include "app/store/trash.h"

namespace tessaron::llm {
namespace {

using testing::Answer;
using testing::FakeService;
using testing::PromptKind;

// One assembled core over a folder on disk whose key-value store is a file too, so that
// a second core (a restart) sees what the first one left.
class DiskCore {
 public:
  explicit DiskCore(const std::string& root)
      : kv_(root + "/kv.sqlite3"),
        location_(kv_, root + "/appdata", true),
        clock_(store::testing::kStartMs),
        random_(static_cast<std::uint64_t>(::getpid())),
        pool_(1),
        jobs_(events_, pool_),
        ctx_{files_, kv_, location_, locks_, clock_, random_, events_, jobs_} {
    location_.setLibraryOverride(root + "/library");
    ctx_.service = &service_;
  }
  core::Context& ctx() { return ctx_; }
  core::ManualClock& clock() { return clock_; }
  FakeService& service() { return service_; }
  std::string library() { return location_.getActiveLibraryPath(); }

 private:
  fs::SqliteKeyValueStore kv_;
  fs::DiskFileSystem files_;
  fs::LibraryLocation location_;
  fs::LibraryLocks locks_;
  core::ManualClock clock_;
  core::SeededRandom random_;
  core::EventBus events_;
  core::WorkerPool pool_;
  core::JobManager jobs_;
  FakeService service_;
  core::Context ctx_;
};

class TempRoot {
 public:
  TempRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tessaron-journal-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// The library agrees with its manifest and holds exactly the pages named.
void expectConsistent(DiskCore& core, int live, int trashed) {
  const std::string library = core.library();
  EXPECT_EQ(testing::countFiles(core.ctx(), library + "/pages"), live);
  EXPECT_EQ(testing::countFiles(core.ctx(), library + "/trash"), trashed);
  const Json manifest = store::loadManifest(core.ctx(), library);
  EXPECT_EQ(manifest["pageCount"], live);
  EXPECT_EQ(manifest["trashCount"], trashed);
  EXPECT_TRUE(core.ctx().kv.keysWithPrefix(kPendingMergePrefix).empty());
}

void mergeDecision(DiskCore& core) {
  core.service().setDefault(PromptKind::Decision,
                            Answer::text(R"({"action":"merge","targetPageId":"target","reason":"同一主题"})"));
}

IngestHooks mergingHooks() {
  IngestHooks hooks;
  hooks.compileDelay = std::chrono::milliseconds(0);
  hooks.askMerge = [](const MergeQuestion&) { return MergeAnswer::Merge; };
  return hooks;
}

TEST(MergeJournal, ProcessKilledBetweenCreateAndMerge) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempRoot root;
  {
    DiskCore setup(root.path);
    testing::addPage(setup.ctx(), "target", "Rust 所有权", "所有权规则");
  }
  // The child process creates the page for the merge and is killed before merging.
  EXPECT_EXIT(
      {
        DiskCore child(root.path);
        mergeDecision(child);
        IngestHooks hooks = mergingHooks();
        hooks.afterMergePageCreated = [](const std::string&) { std::raise(SIGKILL); };
        ingestMaterial(child.ctx(), {"所有权补充", "<p>move 语义</p>", testing::documentOf("move 语义"), "new-page"},
                       hooks);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");

  DiskCore restarted(root.path);
  // What the kill left: the new page live on its own, and the journal entry naming it.
  ASSERT_TRUE(store::readPageById(restarted.ctx(), "new-page"));
  ASSERT_EQ(restarted.ctx().kv.keysWithPrefix(kPendingMergePrefix).size(), 1u);

  const Json swept = finishInterruptedMerges(restarted.ctx());
  EXPECT_EQ(swept["finished"], Json::array({"new-page"}));
  EXPECT_FALSE(store::readPageById(restarted.ctx(), "new-page"));
  const Json target = *store::readPageById(restarted.ctx(), "target");
  ASSERT_EQ(store::PageRecordView(target).mergedFrom().size(), 1u);
  EXPECT_EQ(store::PageRecordView(target).mergedFrom()[0]["sourceId"], "new-page");
  EXPECT_EQ(store::PageRecordView(target).mergedFrom()[0]["keyPoints"], Json::array({"move 语义"}));
  expectConsistent(restarted, 1, 1);
  // A second sweep finds nothing to do.
  EXPECT_EQ(finishInterruptedMerges(restarted.ctx()).dump(), R"({"finished":[],"removed":[]})");
}

TEST(MergeJournal, MergeCutShortAfterWritingTheTargetIsFinishedOnce) {
  TempRoot root;
  DiskCore core(root.path);
  testing::addPage(core.ctx(), "target", "目标", "目标正文");
  testing::addPage(core.ctx(), "orphan", "孤页", "孤页正文");
  // As a merge cut short would leave it: the target already names the page as merged in,
  // the page is still live, the entry still there (written by this process, no longer
  // in flight, as after a restart).
  rememberPendingMerge(core.ctx(), {core.library(), "orphan", "target", "r"});
  leavePendingMergeForSweep(core.ctx(), "orphan");
  Json target = *store::readPageById(core.ctx(), "target");
  store::PageRecord(target).mergedFromForUpdate().push_back(
      store::MergeRecordView::make({"m-1", "orphan", "gu-ye", "孤页", core.clock().nowIso(), "r", Json::array()}));
  store::writePageFile(core.ctx(), core.library() + "/pages", target);

  EXPECT_EQ(finishInterruptedMerges(core.ctx())["finished"], Json::array({"orphan"}));
  const Json merged = *store::readPageById(core.ctx(), "target");
  ASSERT_EQ(store::PageRecordView(merged).mergedFrom().size(), 1u);
  EXPECT_NE(store::PageRecordView(merged).mergedFrom()[0]["relationId"], "m-1");
  expectConsistent(core, 1, 1);
}

TEST(MergeJournal, PageIsRemovedWhenItsTargetIsGone) {
  TempRoot root;
  DiskCore core(root.path);
  testing::addPage(core.ctx(), "target", "目标", "目标正文");
  testing::addPage(core.ctx(), "orphan", "孤页", "孤页正文");
  rememberPendingMerge(core.ctx(), {core.library(), "orphan", "target", std::nullopt});
  leavePendingMergeForSweep(core.ctx(), "orphan");
  store::softDeletePage(core.ctx(), *store::readPageById(core.ctx(), "target"));
  EXPECT_EQ(finishInterruptedMerges(core.ctx())["removed"], Json::array({"orphan"}));
  EXPECT_FALSE(store::readPageById(core.ctx(), "orphan"));
  EXPECT_FALSE(store::readPageFile(core.ctx(), core.library() + "/trash", "orphan"));
  expectConsistent(core, 0, 1);
}

TEST(MergeJournal, RunningMergesAreLeftAlone) {
  TempRoot root;
  DiskCore core(root.path);
  testing::addPage(core.ctx(), "target", "目标", "目标正文");
  testing::addPage(core.ctx(), "mine", "进行中", "正文");
  testing::addPage(core.ctx(), "theirs", "另一进程", "正文");
  // In flight in this process.
  rememberPendingMerge(core.ctx(), {core.library(), "mine", "target", std::nullopt});
  // Written by another process that still runs (the test runner's parent).
  const Json foreign{{"library", core.library()}, {"pageId", "theirs"}, {"targetId", "target"}, {"reason", nullptr},
                     {"pid", static_cast<long>(::getppid())}, {"startedAt", core.clock().nowIso()}};
  core.ctx().kv.set(std::string(kPendingMergePrefix) + "theirs", foreign.dump());
  // Of another library.
  rememberPendingMerge(core.ctx(), {"/elsewhere", "x", "y", std::nullopt});
  leavePendingMergeForSweep(core.ctx(), "x");

  EXPECT_EQ(finishInterruptedMerges(core.ctx()).dump(), R"({"finished":[],"removed":[]})");
  EXPECT_EQ(core.ctx().kv.keysWithPrefix(kPendingMergePrefix).size(), 3u);
  // Past the age limit the other process's entry is taken over.
  core.clock().advance(kPendingMergeStaleMs + 1);
  EXPECT_EQ(finishInterruptedMerges(core.ctx())["finished"], Json::array({"theirs"}));
  forgetPendingMerge(core.ctx(), "mine");
}

}  // namespace
}  // namespace tessaron::llm
