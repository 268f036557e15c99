// The helper-process runner contains what a helper does wrong: crashing, hanging,
// ignoring its input, flooding its output.
#include <gtest/gtest.h>

#include <signal.h>

#include "app/media/helper_process.h"

namespace tessaron::media {
namespace {

HelperOutcome sh(const std::string& script, std::string_view input, std::string& output,
                 std::chrono::milliseconds deadline = std::chrono::milliseconds(20000)) {
  return runHelper("/bin/sh", {"-c", script}, input, HelperLimits{deadline},
                   [&output](std::string_view chunk) { output.append(chunk); });
}

TEST(RunHelper, PassesInputAndOutput) {
  std::string out;
  const std::string input(3 * 1024 * 1024, 'x');  // more than a socket buffer holds
  const auto r = sh("wc -c", input, out);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(std::stoul(out), input.size());
}

TEST(RunHelper, ContainsCrashesHangsAndMissingPrograms) {
  std::string out;
  const auto crashed = sh("echo partial; kill -SEGV $$", "", out);
  EXPECT_EQ(crashed.termSignal, SIGSEGV);
  EXPECT_EQ(out, "partial\n");

  // A helper that never reads its input and never ends: killed at the deadline, and
  // the caller is not blocked writing to it.
  out.clear();
  const auto hung = sh("exec sleep 60", std::string(4 * 1024 * 1024, 'y'), out, std::chrono::milliseconds(300));
  EXPECT_TRUE(hung.killedAtDeadline);
  EXPECT_EQ(hung.termSignal, SIGKILL);

  // Closing its output does not let a hanging helper escape the deadline.
  const auto closed = sh("exec >&-; exec sleep 60", "", out, std::chrono::milliseconds(300));
  EXPECT_TRUE(closed.killedAtDeadline);

  const auto missing = runHelper("/nonexistent/helper", {}, "", HelperLimits{}, [](std::string_view) {});
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.error.find("/nonexistent/helper"), std::string::npos);
}

}  // namespace
}  // namespace tessaron::media
