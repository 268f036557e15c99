#pragma once
// Everything the desktop process is made of, assembled in start-up order: file scope,
// dialogs, updater configuration, opener and restart, then the core with the host's
// commands, then the main window loading the interface. Tests build one with scripted
// dialogs and a temporary data folder.
#include <QString>

#include <memory>
#include <string>

#include "app/api/runtime.h"
#include "host/updater.h"

class QWebEngineProfile;

namespace tessaron::fs {
class Dialogs;
class FileScope;
}
namespace tessaron::keys {
class CredentialStore;
}

namespace tessaron::host {

class AssetSchemeHandler;
class Bridge;
class LegalWindows;
class MainWindow;
class Opener;
class QtPlatform;

struct DesktopOptions {
  std::string dataDir;  // empty: the per-user application data folder
  QString serviceUrl = QString::fromStdString(api::defaultServiceUrl());
  bool devServer = false;  // load the interface from the development server on 127.0.0.1:1420
  // The interface's address to open first ("/settings"); empty opens the start page.
  QString startAddress;
  // Seams; null selects the real implementation.
  fs::Dialogs* dialogs = nullptr;
  keys::CredentialStore* credentials = nullptr;
  Opener* opener = nullptr;
};

class DesktopApp {
 public:
  // Throws std::exception when a part cannot be created. Needs a QApplication, with the
  // asset scheme registered before it was constructed.
  explicit DesktopApp(const DesktopOptions& options);
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  api::Runtime& runtime() { return *runtime_; }
  MainWindow& window() { return *window_; }
  fs::FileScope& scope() { return runtime_->scope(); }
  LegalWindows& legalWindows() { return *legal_; }
  const UpdaterConfig& updaterConfig() const { return updater_; }

 private:
  std::string dataDir_;
  std::unique_ptr<fs::Dialogs> ownDialogs_;
  UpdaterConfig updater_;
  std::unique_ptr<Opener> ownOpener_;
  std::unique_ptr<keys::CredentialStore> ownCredentials_;
  std::unique_ptr<QtPlatform> platform_;
  std::unique_ptr<api::Runtime> runtime_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<AssetSchemeHandler> assets_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<LegalWindows> legal_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace tessaron::host
