#pragma once
#include <QIcon>

namespace tessaron::host {
// The application icon (the same design as the interface's icon.svg), drawn at 32, 128
// and 256 pixels so no image plugin is needed.
QIcon appIcon();
}  // namespace tessaron::host
