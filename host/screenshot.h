#pragma once
// Saving a picture of a window once the web view has painted its content.
#include <QImage>
#include <QString>

#include <functional>

class QWidget;

namespace tessaron::host {

// Captures the window's current content (the web view included).
QImage grabWindow(QWidget& window);

// Waits a few frames for the compositor to catch up, captures, saves a PNG to `file`
// and reports whether it was written.
void saveScreenshotWhenPainted(QWidget& window, const QString& file, std::function<void(bool)> done);

}  // namespace tessaron::host
