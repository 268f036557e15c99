#include "host/web_page.h"

#include <QDebug>

#include "app/core/version.h"
#include "app/fs/dialogs.h"
#include "host/opener.h"

namespace tessaron::host {

namespace {

// The page a new-window request gets: it never shows anything, it only hands the first
// address it is sent to over to the system and then goes away.
class NewWindowCatcher final : public QWebEnginePage {
 public:
  NewWindowCatcher(QWebEngineProfile& profile, Opener& opener, QObject* parent)
      : QWebEnginePage(&profile, parent), opener_(opener) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame) return false;
    if (isExternalScheme(url)) {
      try {
        opener_.openUrl(url.toString().toStdString());
      } catch (const std::exception& e) {
        qWarning() << "could not open" << url << e.what();
      }
    }
    deleteLater();
    return false;
  }

 private:
  Opener& opener_;
};

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

}  // namespace

bool isExternalScheme(const QUrl& url) {
  const auto s = url.scheme().toLower();
  return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto") ||
         s == QLatin1String("tel");
}

ExternalPage::ExternalPage(QWebEngineProfile& profile, Opener& opener, QObject* parent)
    : QWebEnginePage(&profile, parent), opener_(opener) {}

QWebEnginePage* ExternalPage::createWindow(WebWindowType) {
  return new NewWindowCatcher(*profile(), opener_, this);
}

MainPage::MainPage(QWebEngineProfile& profile, Opener& opener, fs::Dialogs* dialogs, QUrl appOrigin, QObject* parent)
    : ExternalPage(profile, opener, parent), dialogs_(dialogs), appOrigin_(std::move(appOrigin)) {}

bool MainPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (sameOrigin(url, appOrigin_)) return true;
  if (!isMainFrame) return !(url.scheme() == QLatin1String("mailto") || url.scheme() == QLatin1String("tel"));
  // The window only ever shows the interface; a link that would leave it goes to the
  // system browser or mail program.
  // mailto: and tel: never load anywhere, whatever started them; the engine reports
  // them here (not as a new window) even for links with a new-window target.
  const bool systemOnly = url.scheme() == QLatin1String("mailto") || url.scheme() == QLatin1String("tel");
  if (isExternalScheme(url) && (type == NavigationTypeLinkClicked || systemOnly)) {
    try {
      opener_.openUrl(url.toString().toStdString());
    } catch (const std::exception& e) {
      qWarning() << "could not open" << url << e.what();
    }
  }
  return false;
}

void MainPage::javaScriptAlert(const QUrl&, const QString& msg) {
  if (dialogs_ == nullptr) {
    qWarning() << "alert:" << msg;
    return;
  }
  dialogs_->message(msg.toStdString(), core::kWindowTitle, "info", {"OK"});
}

}  // namespace tessaron::host
