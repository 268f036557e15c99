#pragma once
// Native dialogs whose answers join the file-access scope: what the user picks or
// chooses to save to becomes usable by the commands until the process ends.
#include "app/fs/dialogs.h"
#include "app/fs/file_scope.h"

namespace tessaron::fs {

class GrantingDialogs final : public Dialogs {
 public:
  GrantingDialogs(Dialogs& inner, FileScope& scope) : inner_(inner), scope_(scope) {}

  std::optional<std::vector<std::string>> pick(const PickOptions& options) override {
    auto picked = inner_.pick(options);
    if (picked) {
      for (const auto& p : *picked) {
        if (options.directory)
          scope_.grantFolder(p, options.recursive);
        else
          scope_.grantFile(p);
      }
    }
    return picked;
  }
  std::optional<std::string> save(const std::string& title, const std::string& defaultPath,
                                  const std::vector<FileFilter>& filters) override {
    auto chosen = inner_.save(title, defaultPath, filters);
    if (chosen) scope_.grantFile(*chosen);
    return chosen;
  }
  std::string message(const std::string& text, const std::string& title, const std::string& kind,
                      const std::vector<std::string>& buttons) override {
    return inner_.message(text, title, kind, buttons);
  }

 private:
  Dialogs& inner_;
  FileScope& scope_;
};

}  // namespace tessaron::fs
