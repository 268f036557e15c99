/*
 * Implements core::Platform by forwarding opens to the injected Opener and legal windows to the
 * injected function. restart launches the same executable with this process's arguments, then asks
 * the application to quit.
 */
#include "host/qt_platform.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>

#include <stdexcept>

#include "host/gui_thread.h"
#include "host/opener.h"

namespace tessaron::host {

void QtPlatform::openUrl(const std::string& url) { opener_.openUrl(url); }

void QtPlatform::openPath(const std::string& path) { opener_.openPath(path); }

void QtPlatform::restart() {
  onGuiThread([] {
    // mid(1) drops the program name, so the new instance receives only the original arguments.
    const auto args = QCoreApplication::arguments().mid(1);
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), args))
      throw std::runtime_error("could not start a new instance");
    // Quit is queued, so it runs after this lambda returns. If the launch failed, the exception
    // above means quit is never requested.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  });
}

void QtPlatform::openLegalWindow(const std::string& label, const std::string& url, const std::string& title) {
  // The function runs on the caller's thread, whichever thread that is.
  legalWindows_(label, url, title);
}

}  // namespace tessaron::host
