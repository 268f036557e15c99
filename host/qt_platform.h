#pragma once
// The desktop system as the core sees it: links and files go to the system's programs
// through the opener, restart starts a new instance and quits this one, legal pages open
// in their own windows. Callable from any thread.
#include <functional>
#include <string>

#include "app/core/platform.h"

namespace tessaron::host {

class Opener;

class QtPlatform final : public core::Platform {
 public:
  using LegalWindowOpener = std::function<void(const std::string& label, const std::string& url, const std::string& title)>;
  QtPlatform(Opener& opener, LegalWindowOpener legalWindows) : opener_(opener), legalWindows_(std::move(legalWindows)) {}

  void openUrl(const std::string& url) override;
  void openPath(const std::string& path) override;
  void restart() override;
  void openLegalWindow(const std::string& label, const std::string& url, const std::string& title) override;

 private:
  Opener& opener_;
  LegalWindowOpener legalWindows_;
};

}  // namespace tessaron::host
