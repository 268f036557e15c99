#pragma once
// Hands links and files to the system: the browser or mail program for URLs, the default
// application for files. A seam so tests can observe what would have been opened.
#include <string>

namespace tessaron::host {

class Opener {
 public:
  virtual ~Opener() = default;
  // Throws std::runtime_error when the system refuses.
  virtual void openUrl(const std::string& url) = 0;
  virtual void openPath(const std::string& path) = 0;
};

// QDesktopServices; may be called from any thread.
class SystemOpener final : public Opener {
 public:
  void openUrl(const std::string& url) override;
  void openPath(const std::string& path) override;
};

}  // namespace tessaron::host
