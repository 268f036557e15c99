// tessaron-desktop — the native desktop window around the interface.
//   --data-dir DIR        application data folder (default: the per-user one)
//   --service-url URL     base URL of the service
//   --dev                 load the interface from the development server on 127.0.0.1:1420
//   --open ADDRESS        the interface's address to show first (e.g. /settings)
//   --screenshot FILE     wait until the interface has rendered, save a PNG of the window, exit
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/asset_scheme.h"
#include "host/desktop_app.h"
#include "host/main_window.h"
#include "host/screenshot.h"

namespace {

int fatal(const QString& details) {
  const auto text = QStringLiteral("应用启动失败：") + details;
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Chromium refuses to run its sandbox as root (containers, CI); the sandbox is kept
  // for every ordinary user.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  tessaron::host::registerAppScheme();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaron Rizedov"));
  QApplication::setApplicationVersion(QStringLiteral("1.8.2"));
  QApplication::setDesktopFileName(QStringLiteral("app.tessaron.rizedov"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Tessaron desktop"));
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Application data folder."),
                             QStringLiteral("DIR"));
  QCommandLineOption serviceUrl(QStringLiteral("service-url"), QStringLiteral("Base URL of the service."),
                                QStringLiteral("URL"), QString::fromStdString(tessaron::api::defaultServiceUrl()));
  QCommandLineOption open(QStringLiteral("open"), QStringLiteral("The interface's address to show first, e.g. /settings."),
                          QStringLiteral("ADDRESS"));
  QCommandLineOption dev(QStringLiteral("dev"), QStringLiteral("Load the interface from the development server."));
  QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                QStringLiteral("Save a PNG of the rendered window to FILE and exit."),
                                QStringLiteral("FILE"));
  parser.addOptions({dataDir, serviceUrl, dev, open, screenshot});
  parser.process(app);

  std::unique_ptr<tessaron::host::DesktopApp> desktop;
  try {
    tessaron::host::DesktopOptions options;
    options.dataDir = parser.value(dataDir).toStdString();
    options.serviceUrl = parser.value(serviceUrl);
    options.devServer = parser.isSet(dev);
    options.startAddress = parser.value(open);
    desktop = std::make_unique<tessaron::host::DesktopApp>(options);
  } catch (const std::exception& e) {
    return fatal(QString::fromUtf8(e.what()));
  }
  auto& window = desktop->window();
  window.show();
  window.activateWindow();

  if (parser.isSet(screenshot)) {
    const QString file = parser.value(screenshot);
    window.whenRendered([&window, file](bool ok) {
      if (!ok) {
        std::fprintf(stderr, "the interface did not render\n");
        QCoreApplication::exit(2);
        return;
      }
      tessaron::host::saveScreenshotWhenPainted(window, file, [](bool saved) { QCoreApplication::exit(saved ? 0 : 3); });
    });
  }
  const int code = QApplication::exec();
  desktop.reset();
  return code;
}
