#include "host/desktop_app.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QWebEngineProfile>

#include "app/keys/credential_store.h"
#include "app/keys/libsecret_credential_store.h"
#include "host/asset_scheme.h"
#include "host/bridge.h"
#include "host/file_scope.h"
#include "host/gui_thread.h"
#include "host/legal_windows.h"
#include "host/main_window.h"
#include "host/opener.h"
#include "host/qt_dialogs.h"
#include "host/qtkeychain_credential_store.h"

namespace tessaron::host {

namespace {

std::unique_ptr<keys::CredentialStore> platformCredentialStore() {
#if defined(Q_OS_LINUX)
  // On Linux the desktop and the browser mode share one binding, so an item stored by
  // either is found by the other (and by the platform's tools under service/account).
  return std::make_unique<keys::LibsecretCredentialStore>();
#else
  return std::make_unique<QtKeychainCredentialStore>();
#endif
}

void restartApplication() {
  onGuiThread([] {
    const auto args = QCoreApplication::arguments().mid(1);
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), args))
      throw std::runtime_error("could not start a new instance");
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  });
}

}  // namespace

DesktopApp::DesktopApp(const DesktopOptions& options)
    : dataDir_(options.dataDir.empty() ? api::defaultDataDir() : options.dataDir) {
  // 1. Host services: file access, dialogs, updater, opener, process control.
  scope_ = std::make_unique<FileScope>(defaultScopeRoots(dataDir_));
  fs::Dialogs* dialogs = options.dialogs;
  if (dialogs == nullptr) dialogs = (ownDialogs_ = std::make_unique<QtDialogs>()).get();
  updater_ = updaterConfigFor(options.serviceUrl.toStdString());
  Opener* opener = options.opener;
  if (opener == nullptr) opener = (ownOpener_ = std::make_unique<SystemOpener>()).get();
  keys::CredentialStore* credentials = options.credentials;
  if (credentials == nullptr) credentials = (ownCredentials_ = platformCredentialStore()).get();

  services_.appDataDir = dataDir_;
  services_.scope = scope_.get();
  services_.opener = opener;
  services_.restart = restartApplication;
  services_.openLegalWindow = [this](const std::string& label, const std::string& url, const std::string& title) {
    onGuiThread([&] { legal_->open(label, url, title); });
  };

  // 2. The core, with the host's own commands next to the shared ones.
  api::RuntimeOptions ro;
  ro.dataDir = dataDir_;
  ro.dialogs = dialogs;
  ro.credentials = credentials;
  ro.extraCommands = [this](core::CommandTable& table) { registerHostCommands(table, services_); };
  runtime_ = std::make_unique<api::Runtime>(ro);

  // The web view's own storage (the interface's local storage) lives in the data folder.
  profile_ = std::make_unique<QWebEngineProfile>(QStringLiteral("tessaron"));
  profile_->setPersistentStoragePath(QString::fromStdString(dataDir_ + "/webview"));
  profile_->setCachePath(QString::fromStdString(dataDir_ + "/webview/cache"));
  const auto connectExtra = options.serviceUrl.toStdString() + " ws://127.0.0.1:1420 ws://localhost:1420";
  assets_ = std::make_unique<AssetSchemeHandler>(connectExtra);
  profile_->installUrlSchemeHandler(kAppScheme, assets_.get());
  bridge_ = std::make_unique<Bridge>(*runtime_);
  legal_ = std::make_unique<LegalWindows>(*profile_, *opener);

  // 3. The main window, loading index.html.
  MainWindow::Setup setup{profile_.get(),
                          bridge_.get(),
                          opener,
                          dialogs,
                          options.devServer ? QUrl(QStringLiteral("http://127.0.0.1:1420/")) : appUrl(),
                          options.serviceUrl};
  window_ = std::make_unique<MainWindow>(setup);
}

DesktopApp::~DesktopApp() {
  // Windows and pages go before the profile they use; the bridge's pending work ends
  // before the core it calls into.
  window_.reset();
  legal_.reset();
  bridge_.reset();
  if (profile_) profile_->removeAllUrlSchemeHandlers();
  profile_.reset();
  runtime_.reset();
}

}  // namespace tessaron::host
