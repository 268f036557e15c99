#pragma once
// What the desktop system offers beyond files and dialogs: handing links and files to
// other programs, restarting, and the secondary windows for the service's legal pages.
// The desktop host implements it; browser mode has none (the page opens links itself).
#include <string>

namespace tessaron::core {

class Platform {
 public:
  virtual ~Platform() = default;
  // Each throws std::exception with the system's reason when it refuses.
  virtual void openUrl(const std::string& url) = 0;
  virtual void openPath(const std::string& path) = 0;
  virtual void restart() = 0;
  // Focuses the window with this label when it is open, else opens one showing `url`.
  virtual void openLegalWindow(const std::string& label, const std::string& url, const std::string& title) = 0;
};

}  // namespace tessaron::core
