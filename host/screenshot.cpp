#include "host/screenshot.h"

#include <QTimer>
#include <QWidget>

namespace tessaron::host {

QImage grabWindow(QWidget& window) { return window.grab().toImage(); }

void saveScreenshotWhenPainted(QWidget& window, const QString& file, std::function<void(bool)> done) {
  // The page reports "mounted" before its first frame reaches the widget.
  QTimer::singleShot(800, &window, [&window, file, done = std::move(done)] {
    const QImage image = grabWindow(window);
    done(!image.isNull() && image.save(file, "PNG"));
  });
}

}  // namespace tessaron::host
