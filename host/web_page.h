#pragma once
// Web pages of the host's windows. Both send links that want a new window to the system
// browser; the main page also keeps the interface in its window (any navigation away
// from the interface's origin goes to the system instead) and shows alert() natively.
#include <QUrl>
#include <QWebEnginePage>

namespace tessaron::fs {
class Dialogs;
}

namespace tessaron::host {

class Opener;

// True for the schemes a link may hand to the system: http, https, mailto and tel.
bool isExternalScheme(const QUrl& url);

// A page showing external content (the legal windows): navigates freely, but never
// opens windows of its own.
class ExternalPage : public QWebEnginePage {
  Q_OBJECT
 public:
  ExternalPage(QWebEngineProfile& profile, Opener& opener, QObject* parent);

 protected:
  QWebEnginePage* createWindow(WebWindowType type) override;
  Opener& opener_;
};

class MainPage final : public ExternalPage {
  Q_OBJECT
 public:
  // `appOrigin` is where the interface is served from (the asset scheme or the
  // development server); `dialogs` may be null (then alert() only logs).
  MainPage(QWebEngineProfile& profile, Opener& opener, fs::Dialogs* dialogs, QUrl appOrigin, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;

 private:
  fs::Dialogs* dialogs_;
  QUrl appOrigin_;
};

}  // namespace tessaron::host
