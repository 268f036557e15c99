#pragma once
// Native file and message dialogs. Safe to call from any thread: the dialog itself is
// shown on the GUI thread while the caller waits.
#include "app/fs/dialogs.h"

namespace tessaron::host {

class QtDialogs final : public fs::Dialogs {
 public:
  std::optional<std::vector<std::string>> pick(const fs::PickOptions& options) override;
  std::optional<std::string> save(const std::string& title, const std::string& defaultPath,
                                  const std::vector<fs::FileFilter>& filters) override;
  std::string message(const std::string& text, const std::string& title, const std::string& kind,
                      const std::vector<std::string>& buttons) override;
};

}  // namespace tessaron::host
