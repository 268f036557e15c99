#include "host/desktop_app.h"

#include <QWebEngineProfile>

#include "app/keys/credential_store.h"
#include "app/keys/libsecret_credential_store.h"
#include "app/fs/key_value_store.h"
#include "app/shell/settings.h"
#include "host/asset_scheme.h"
#include "host/bridge.h"
#include "host/gui_thread.h"
#include "host/legal_windows.h"
#include "host/main_window.h"
#include "host/opener.h"
#include "host/qt_dialogs.h"
#include "host/qt_platform.h"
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

}  // namespace

DesktopApp::DesktopApp(const DesktopOptions& options)
    : dataDir_(options.dataDir.empty() ? api::defaultDataDir() : options.dataDir) {
  // 1. Host services: dialogs, updater, opener, process control (file access and its
  //    scope belong to the core, the same in every front end).
  fs::Dialogs* dialogs = options.dialogs;
  if (dialogs == nullptr) dialogs = (ownDialogs_ = std::make_unique<QtDialogs>()).get();
  updater_ = updaterConfigFor(options.serviceUrl.toStdString());
  Opener* opener = options.opener;
  if (opener == nullptr) opener = (ownOpener_ = std::make_unique<SystemOpener>()).get();
  keys::CredentialStore* credentials = options.credentials;
  if (credentials == nullptr) credentials = (ownCredentials_ = platformCredentialStore()).get();

  platform_ = std::make_unique<QtPlatform>(
      *opener, [this](const std::string& label, const std::string& url, const std::string& title) {
        onGuiThread([&] { legal_->open(label, url, title); });
      });

  // 2. The core.
  api::RuntimeOptions ro;
  ro.dataDir = dataDir_;
  ro.dialogs = dialogs;
  ro.credentials = credentials;
  ro.platform = platform_.get();
  ro.serviceUrl = options.serviceUrl.toStdString();
  runtime_ = std::make_unique<api::Runtime>(ro);
  // Read the library's page files while the window loads the interface, so that its first
  // screen, the home screen, finds them parsed (the result is not needed, only the warm cache).
  (void)runtime_->submit("shell.listHomePages", Json::object());

  // The web view's own storage (the interface's local storage) lives in the data folder.
  profile_ = std::make_unique<QWebEngineProfile>(QStringLiteral("tessaron"));
  profile_->setPersistentStoragePath(QString::fromStdString(dataDir_ + "/webview"));
  profile_->setCachePath(QString::fromStdString(dataDir_ + "/webview/cache"));
  const auto connectExtra = options.serviceUrl.toStdString() + " ws://127.0.0.1:1420 ws://localhost:1420";
  assets_ = std::make_unique<AssetSchemeHandler>(connectExtra, runtime_->context(), [kv = &runtime_->context().kv]() -> std::string {
    try {
      return kv->get(shell::kThemeMirrorKey).value_or("");
    } catch (const std::exception&) {
      return {};
    }
  });
  profile_->installUrlSchemeHandler(kAppScheme, assets_.get());
  bridge_ = std::make_unique<Bridge>(*runtime_);
  legal_ = std::make_unique<LegalWindows>(*profile_, *opener);

  // 3. The main window, loading index.html.
  QUrl start = options.devServer ? QUrl(QStringLiteral("http://127.0.0.1:1420/")) : appUrl();
  if (options.startAddress.startsWith(QLatin1Char('/'))) start.setPath(options.startAddress);
  MainWindow::Setup setup{profile_.get(), bridge_.get(), opener, dialogs, start, options.serviceUrl};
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
