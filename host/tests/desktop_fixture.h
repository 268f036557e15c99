#pragma once
// Shared pieces of the desktop tests: a DesktopApp over a temporary data folder with
// scripted dialogs and a recording opener, and helpers that wait on the event loop.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/desktop_app.h"
#include "host/opener.h"
#include "scripted_dialogs.h"

class QWebEnginePage;

namespace tessaron::host::testing {

class RecordingOpener final : public Opener {
 public:
  void openUrl(const std::string& url) override;
  void openPath(const std::string& path) override;
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

// Processes events until `done()` or the timeout; answers done().
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Runs `script` in the page and waits for its value.
QVariant evalJs(QWebEnginePage& page, const QString& script, int timeoutMs = 20000);

// Runs `expression` (a promise) in the page and waits for what it resolves to, as text.
QString awaitJs(QWebEnginePage& page, const QString& expression, int timeoutMs = 20000);

class DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Builds the app, shows the window and waits until the interface has mounted.
  void startAndRender();
  QWebEnginePage& page();
  Json invoke(const std::string& command, const Json& args);

  QTemporaryDir dataDir_;
  ScriptedDialogs dialogs_;
  RecordingOpener opener_;
  // Null: the platform's credential store (the real Secret Service under test).
  keys::CredentialStore* credentials_ = nullptr;
  std::unique_ptr<DesktopApp> app_;
};

}  // namespace tessaron::host::testing
