#pragma once
// Test-only dialogs: each pick/save/message takes the next queued answer, so tests can
// drive flows that would wait for a person. Never linked into tessaron-desktop.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "app/fs/dialogs.h"

namespace tessaron::host::testing {

class ScriptedDialogs final : public fs::Dialogs {
 public:
  void answerPick(std::optional<std::vector<std::string>> answer);
  void answerSave(std::optional<std::string> answer);
  void answerMessage(std::string label);

  std::optional<std::vector<std::string>> pick(const fs::PickOptions& options) override;
  std::optional<std::string> save(const std::string& title, const std::string& defaultPath,
                                  const std::vector<fs::FileFilter>& filters) override;
  std::string message(const std::string& text, const std::string& title, const std::string& kind,
                      const std::vector<std::string>& buttons) override;

  // Texts of every message shown so far.
  std::vector<std::string> messages() const;
  std::vector<fs::PickOptions> picks() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<std::vector<std::string>>> picks_;
  std::deque<std::optional<std::string>> saves_;
  std::deque<std::string> labels_;
  std::vector<std::string> shown_;
  std::vector<fs::PickOptions> pickLog_;
};

}  // namespace tessaron::host::testing
