#pragma once
// The interface's own origin, tessaron://app/, answered from the asset table compiled
// into the executable. The scheme must be registered before the QApplication exists.
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <string>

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
  // `themeMode` answers the stored theme mode, written into the page shell.
  AssetSchemeHandler(std::string connectExtra, std::function<std::string()> themeMode, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  std::string policy_;
  std::function<std::string()> themeMode_;
};

}  // namespace tessaron::host
