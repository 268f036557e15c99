#pragma once
// The interface's own origin, tessaron://app/, answered from the asset table compiled
// into the executable, and its local-file address /media/<name> answered from the active
// library's media folder (app/content/media_serving.h). The scheme must be registered
// before the QApplication exists.
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <string>

namespace tessaron::core {
struct Context;
}

namespace tessaron::host {

inline constexpr const char* kAppScheme = "tessaron";
QUrl appUrl();  // tessaron://app/

// Call once in main() before constructing QApplication.
void registerAppScheme();

// Inserts the security policy as the first element of <head>, where it takes effect
// before any script of the page runs. Used where the web view cannot send response
// headers for custom schemes.
std::string withPolicyMeta(const std::string& html, const std::string& policy);

class AssetSchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  // `connectExtra`: further sources the page may connect to (the service's origin).
  // `core` answers which library's media the local-file address serves; `themeMode` the
  // stored theme mode, written into the page shell.
  AssetSchemeHandler(std::string connectExtra, core::Context& core, std::function<std::string()> themeMode,
                     QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  void serveMedia(QWebEngineUrlRequestJob* job, const std::string& path);

  std::string policy_;
  core::Context& core_;
  std::function<std::string()> themeMode_;
};

}  // namespace tessaron::host
