/*
 * Keeps at most one web view window per label, each with an ExternalPage on the shared profile,
 * and tracks them with QPointer, so a window the user closes (which deletes itself) reads as null.
 */
#include "host/legal_windows.h"

#include <QUrl>
#include <QWebEngineView>

#include <stdexcept>

#include "host/web_page.h"

namespace tessaron::host {

LegalWindows::LegalWindows(QWebEngineProfile& profile, Opener& opener, QObject* parent)
    : QObject(parent), profile_(profile), opener_(opener) {}

LegalWindows::~LegalWindows() {
  // Windows closed earlier are already null in their QPointer, so only still-open ones are deleted
  // here.
  for (auto& [label, window] : windows_) delete window.data();
}

QWidget* LegalWindows::window(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

int LegalWindows::openCount() const {
  int n = 0;
  for (const auto& [label, window] : windows_)
    if (window) ++n;
  return n;
}

void LegalWindows::open(const std::string& label, const std::string& url, const std::string& title) {
  if (QWidget* existing = window(label)) {
    existing->show();
    existing->raise();
    existing->activateWindow();
    return;
  }
  // StrictMode rejects loosely formed URLs; an empty error text falls back to "invalid URL".
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid()) {
    const auto reason = parsed.errorString();
    throw std::runtime_error("bad url: " + (reason.isEmpty() ? std::string("invalid URL") : reason.toStdString()));
  }
  if (parsed.isRelative()) throw std::runtime_error("bad url: relative URL without a base");

  auto* view = new QWebEngineView;
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setObjectName(QString::fromStdString(label));
  view->setWindowTitle(QString::fromStdString(title));
  // The page is parented to the view and goes away with it.
  view->setPage(new ExternalPage(profile_, opener_, view));
  view->resize(760, 840);
  view->load(parsed);
  view->show();
  // A label whose earlier window closed keeps a null entry; this assignment reuses that entry.
  windows_[label] = view;
}

}  // namespace tessaron::host
