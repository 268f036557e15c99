#pragma once
// Dialogs answered from a file, for end-to-end tests of browser mode, which has no
// native dialogs (`tessaron serve --dialog-answers FILE`). The file holds a JSON array;
// each dialog takes its first element and writes the rest back: for a pick a path, a
// list of paths or null; for a save a path or null; for a message a button label. An
// empty queue cancels (a message answers its first button). Each dialog is also
// appended to FILE + ".log" as one JSON line {kind, title, defaultPath?}, so a test can
// check what was asked.
//
// The file lies outside everything the page can reach (the test makes it in its own
// temporary folder); a page script can neither answer its own dialogs nor read the log.
#include <mutex>
#include <string>

#include "app/core/json.h"
#include "app/fs/dialogs.h"

namespace tessaron::cli {

class AnswerFileDialogs final : public fs::Dialogs {
 public:
  explicit AnswerFileDialogs(std::string path) : path_(std::move(path)) {}

  std::optional<std::vector<std::string>> pick(const fs::PickOptions& options) override;
  std::optional<std::string> save(const std::string& title, const std::string& defaultPath,
                                  const std::vector<fs::FileFilter>& filters) override;
  std::string message(const std::string& text, const std::string& title, const std::string& kind,
                      const std::vector<std::string>& buttons) override;

 private:
  Json next(const Json& asked);

  std::mutex mutex_;
  std::string path_;
};

}  // namespace tessaron::cli
