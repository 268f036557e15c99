/*
 * Hands URLs and local paths to QDesktopServices through onGuiThread. A false answer from the
 * system becomes a std::runtime_error that names the target.
 */
#include "host/opener.h"

#include <QDesktopServices>
#include <QUrl>

#include <stdexcept>

#include "host/gui_thread.h"

namespace tessaron::host {

void SystemOpener::openUrl(const std::string& url) {
  // Strict mode rejects malformed input here, so the error text comes from the parser and the
  // system is never asked.
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid()) throw std::runtime_error("bad url: " + parsed.errorString().toStdString());
  if (!onGuiThread([&] { return QDesktopServices::openUrl(parsed); }))
    throw std::runtime_error("the system could not open " + url);
}

void SystemOpener::openPath(const std::string& path) {
  // Any path becomes a file: URL without further checks; only the system's refusal is reported.
  const auto url = QUrl::fromLocalFile(QString::fromStdString(path));
  if (!onGuiThread([&] { return QDesktopServices::openUrl(url); }))
    throw std::runtime_error("the system could not open " + path);
}

}  // namespace tessaron::host
