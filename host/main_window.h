#pragma once
// The main window (label "main"): the interface in a web view, with the bridge injected
// before the page's scripts run. 1280 × 820 at start, never smaller than 960 × 640,
// centred on the screen.
#include <QUrl>
#include <QWidget>

#include <functional>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace tessaron::fs {
class Dialogs;
}

namespace tessaron::host {

class Bridge;
class Opener;

inline constexpr int kInitialWidth = 1280, kInitialHeight = 820;
inline constexpr int kMinimumWidth = 960, kMinimumHeight = 640;

class MainWindow final : public QWidget {
  Q_OBJECT
 public:
  struct Setup {
    QWebEngineProfile* profile;
    Bridge* bridge;
    Opener* opener;
    fs::Dialogs* dialogs;  // for alert(); may be null
    QUrl start;            // the interface: tessaron://app/ or the development server
    QString serviceUrl;
  };
  explicit MainWindow(const Setup& setup);
  ~MainWindow() override;

  QWebEngineView* view() const { return view_; }

  // Calls `done(ok)` once the page has loaded, the interface has mounted something into
  // #root and nothing on it is marked aria-busy (or loading failed / timed out), on the
  // GUI thread.
  void whenRendered(std::function<void(bool ok)> done, int timeoutMs = 30000);

 private:
  QWebEngineView* view_;
  QWebChannel* channel_;
};

}  // namespace tessaron::host
