#pragma once
// Native dialogs seam. The desktop host implements it with real dialogs; automated
// tests answer through a scripted implementation. A cancelled dialog yields nullopt.
#include <optional>
#include <string>
#include <vector>

namespace tessaron::fs {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct PickOptions {
  std::string title;
  bool directory = false;
  bool multiple = false;
  bool recursive = false;
  std::vector<FileFilter> filters;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // One path (or several when `multiple`), nullopt when cancelled.
  virtual std::optional<std::vector<std::string>> pick(const PickOptions& options) = 0;
  virtual std::optional<std::string> save(const std::string& title, const std::string& defaultPath,
                                          const std::vector<FileFilter>& filters) = 0;
  // Returns the label of the pressed button.
  virtual std::string message(const std::string& text, const std::string& title, const std::string& kind,
                              const std::vector<std::string>& buttons) = 0;
};

}  // namespace tessaron::fs
