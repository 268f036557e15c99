// The ingest as a job: stage events as the work happens, the merge question handed out
// and answered, the result.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>

#include "app/core/events.h"
#include "app/core/jobs.h"
#include "app/llm/fake_service.h"
#include "app/llm/ingest_jobs.h"
#include "app/llm/ingest_test_support.h"
#include "app/store/test_support.h"

namespace tessaron::llm {
namespace {

using testing::Answer;
using testing::FakeService;
using testing::PromptKind;

class IngestJobs : public ::testing::Test {
 protected:
  // The fake service answers every model call. The one existing page, p-1, gives the decision a
  // target to name.
  IngestJobs() {
    f_.ctx().service = &service_;
    testing::addPage(f_.ctx(), "p-1", "已有页", "正文");
    // A job publishes its last event after wait() returns, so what the listener writes
    // to outlives the test.
    f_.ctx().events.subscribe([recorded = recorded_](const std::string& name, const Json& payload) {
      if (name != core::kJobEvent) return;
      std::lock_guard lock(recorded->mutex);
      recorded->events.push_back(payload);
      recorded->changed.notify_all();
    });
  }
  std::string start() {
    IngestHooks hooks;
    // A zero compile delay makes the compile call start at once.
    hooks.compileDelay = std::chrono::milliseconds(0);
    return startIngestJob(f_.ctx(), {"新页", "<p>正文</p>", testing::documentOf("正文"), ""}, hooks);
  }
  // Waits for an event of the job with that stage.
  Json waitForStage(const std::string& jobId, const std::string& stage) {
    std::unique_lock lock(recorded_->mutex);
    Json found;
    // The wait gives up after 20 seconds and then returns a null Json, which the tests assert
    // against.
    recorded_->changed.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& e : recorded_->events)
        if (e["jobId"] == jobId && e["stage"] == stage) {
          found = e;
          return true;
        }
      return false;
    });
    return found;
  }
  // Lists the stages of the job's recorded events in the order they were published.
  std::vector<std::string> stagesOf(const std::string& jobId) {
    std::lock_guard lock(recorded_->mutex);
    std::vector<std::string> out;
    for (const auto& e : recorded_->events)
      if (e["jobId"] == jobId) out.push_back(e["stage"].get<std::string>());
    return out;
  }

  struct Recorded {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Json> events;
  };
  std::shared_ptr<Recorded> recorded_ = std::make_shared<Recorded>();
  store::testing::StoreFixture f_;
  FakeService service_;
};

TEST_F(IngestJobs, StageEventsCarryStepsAndPositions) {
  // With the fake's default replies (valid compile, create decision, no relations), the job runs
  // through all four full steps.
  const std::string jobId = start();
  const Json status = f_.ctx().jobs.wait(jobId);
  ASSERT_EQ(status["state"], "done") << status.dump();
  EXPECT_EQ(status["result"]["outcome"], "created");
  EXPECT_EQ(status["result"]["openSlug"], "新页");
  // "saving" is the fourth of the four steps, so its event carries done 4 and total 4.
  const Json saving = waitForStage(jobId, "saving");
  EXPECT_EQ(saving["kind"], "ingest");
  EXPECT_EQ(saving["done"], 4);
  EXPECT_EQ(saving["total"], 4);
  EXPECT_EQ(saving["detail"]["steps"], Json::array({"sending-parallel", "compiling-parallel", "analyzing-relations", "saving"}));
  const Json relations = waitForStage(jobId, "analyzing-relations");
  EXPECT_EQ(relations["done"], 3);
  // The final "done" event can be published after wait() returns, so the test waits for it.
  ASSERT_FALSE(waitForStage(jobId, "done").is_null());
  const auto stages = stagesOf(jobId);
  EXPECT_EQ(stages.front(), "sending-parallel");
  EXPECT_EQ(stages.back(), "done");
  // The registry entry is erased when the job ends.
  EXPECT_EQ(ingestState(f_.ctx(), jobId), std::nullopt);
}

TEST_F(IngestJobs, MergeQuestionPausesTheJobUntilAnswered) {
  // A queued merge decision that names p-1 makes the pipeline ask the question before anything is
  // written.
  service_.queue(PromptKind::Decision, Answer::text(R"({"action":"merge","targetPageId":"p-1","reason":"同一主题"})"));
  const std::string jobId = start();
  const Json asked = waitForStage(jobId, kMergeQuestionStage);
  ASSERT_FALSE(asked.is_null());
  // The target title is resolved from the page listing.
  EXPECT_EQ(asked["detail"]["question"].dump(), R"({"targetPageId":"p-1","targetTitle":"已有页","reason":"同一主题"})");
  const auto state = ingestState(f_.ctx(), jobId);
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["stage"], kMergeQuestionStage);
  EXPECT_EQ((*state)["question"]["targetPageId"], "p-1");
  // The job stays running while it waits for the answer.
  EXPECT_EQ(f_.ctx().jobs.status(jobId).value()["state"], "running");
  EXPECT_FALSE(answerIngestQuestion(f_.ctx(), "job-unknown", MergeAnswer::Merge));

  EXPECT_TRUE(answerIngestQuestion(f_.ctx(), jobId, MergeAnswer::Merge));
  // Once the question has been answered, a second answer is refused.
  EXPECT_FALSE(answerIngestQuestion(f_.ctx(), jobId, MergeAnswer::Create));  // answered already
  const Json status = f_.ctx().jobs.wait(jobId);
  EXPECT_EQ(status["result"]["outcome"], "merged");
  // A merged ingest opens the target page.
  EXPECT_EQ(status["result"]["openSlug"], "已有页");
  const Json archiving = waitForStage(jobId, "archiving");
  // After the page is created, the step list switches to the merge steps; archiving is the third
  // of three.
  EXPECT_EQ(archiving["detail"]["steps"], Json::array({"preparing", "merging", "archiving"}));
  EXPECT_EQ(archiving["done"], 3);
}

TEST_F(IngestJobs, CancellingAtTheQuestionAborts) {
  // An append decision asks the same question as a merge.
  service_.queue(PromptKind::Decision, Answer::text(R"({"action":"append","targetPageId":"p-1","reason":"r"})"));
  const std::string jobId = start();
  ASSERT_FALSE(waitForStage(jobId, kMergeQuestionStage).is_null());
  // Cancelling ends askMerge's wait with Abort, so the job returns "aborted" and only the existing
  // page's file remains.
  EXPECT_TRUE(f_.ctx().jobs.cancel(jobId));
  const Json status = f_.ctx().jobs.wait(jobId);
  EXPECT_EQ(status["result"]["outcome"], "aborted");
  EXPECT_EQ(testing::countFiles(f_.ctx(), f_.pagesDir()), 1);
}

TEST_F(IngestJobs, FailureEndsTheJobWithTheMessage) {
  // The compile call fails with a network error. The pipeline still waits for the decision and
  // then rethrows the failure, so the job ends failed and its message contains the fake's network
  // text.
  service_.queue(PromptKind::Compile, Answer::networkDown());
  const std::string jobId = start();
  const Json status = f_.ctx().jobs.wait(jobId);
  EXPECT_EQ(status["state"], "failed");
  EXPECT_EQ(status["error"]["name"], "WikiLlmError");
  EXPECT_EQ(status["error"]["message"], "LLM chat 请求失败： 无法连接到服务，请检查网络");
}

}  // namespace
}  // namespace tessaron::llm
