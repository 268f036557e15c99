#pragma once
// Runs a helper program as a child process: feeds it bytes on standard input, hands its
// standard output to the caller as it arrives, and kills it at a deadline. Work that may
// hang or crash on outside input (a hostile PDF) runs this way, so neither can take the
// application down. POSIX only. Safe to call from several threads at once.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::media {

struct HelperLimits {
  // Wall-clock time from start until the child is killed.
  std::chrono::milliseconds deadline{20000};
};

struct HelperOutcome {
  bool started = false;       // false: the program could not be started (see `error`)
  bool killedAtDeadline = false;
  std::optional<int> exitCode;    // set when the child exited normally
  std::optional<int> termSignal;  // set when a signal ended it (also after the deadline kill)
  std::string error;              // why it could not be started
};

// Runs `program` with `args` (argv[1..]), writing `input` to its standard input (then
// closing it) and passing each chunk of its standard output to `onOutput` as it arrives.
// Standard error is inherited. The child starts with default signal dispositions, no
// blocked signals and no descriptors other than 0, 1 and 2. Returns once the child has
// ended and been reaped.
HelperOutcome runHelper(const std::string& program, const std::vector<std::string>& args, std::string_view input,
                        const HelperLimits& limits, const std::function<void(std::string_view)>& onOutput);

}  // namespace tessaron::media
