/*
 * Implements the test dialogs as first-in, first-out queues: tests queue answers with answerPick,
 * answerSave and answerMessage, and each dialog call takes the oldest one. All methods lock the
 * one mutex, so answers queued or logs read on the test thread do not race with a dialog called on
 * the thread running a command. A pick or save with nothing queued throws std::logic_error and
 * fails the command, while a message with no queued label answers with a default button.
 */
#include "scripted_dialogs.h"

#include <stdexcept>

namespace tessaron::host::testing {

void ScriptedDialogs::answerPick(std::optional<std::vector<std::string>> answer) {
  std::lock_guard lock(mutex_);
  picks_.push_back(std::move(answer));
}

void ScriptedDialogs::answerSave(std::optional<std::string> answer) {
  std::lock_guard lock(mutex_);
  saves_.push_back(std::move(answer));
}

void ScriptedDialogs::answerMessage(std::string label) {
  std::lock_guard lock(mutex_);
  labels_.push_back(std::move(label));
}

std::optional<std::vector<std::string>> ScriptedDialogs::pick(const fs::PickOptions& options) {
  std::lock_guard lock(mutex_);
  // The options are logged before the empty check, so a pick that throws still shows up in
  // picks().
  pickLog_.push_back(options);
  if (picks_.empty()) throw std::logic_error("unexpected pick dialog");
  auto answer = std::move(picks_.front());
  picks_.pop_front();
  return answer;
}

std::optional<std::string> ScriptedDialogs::save(const std::string&, const std::string&,
                                                 const std::vector<fs::FileFilter>&) {
  std::lock_guard lock(mutex_);
  if (saves_.empty()) throw std::logic_error("unexpected save dialog");
  auto answer = std::move(saves_.front());
  saves_.pop_front();
  return answer;
}

std::string ScriptedDialogs::message(const std::string& text, const std::string&, const std::string&,
                                     const std::vector<std::string>& buttons) {
  std::lock_guard lock(mutex_);
  shown_.push_back(text);
  // With no queued label the first button is chosen, or "OK" when the caller passed no buttons.
  if (labels_.empty()) return buttons.empty() ? "OK" : buttons.front();
  auto label = std::move(labels_.front());
  labels_.pop_front();
  return label;
}

// Returns a copy, so callers can read it without holding the lock.
std::vector<std::string> ScriptedDialogs::messages() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

std::vector<fs::PickOptions> ScriptedDialogs::picks() const {
  std::lock_guard lock(mutex_);
  return pickLog_;
}

}  // namespace tessaron::host::testing
