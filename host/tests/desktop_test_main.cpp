// The desktop tests need a QApplication (and the app scheme registered before it). When
// CTest only lists the tests, no display is needed and none is opened.
#include <gtest/gtest.h>

#include <QApplication>

#include <unistd.h>

#include "host/asset_scheme.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // As in tessaron-desktop: Chromium's sandbox cannot run as root.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  tessaron::host::registerAppScheme();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
