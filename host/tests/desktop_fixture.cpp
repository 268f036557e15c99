/*
 * Test helpers for the desktop app. RecordingOpener stores every URL and path it is given, under a
 * mutex. waitUntil pumps the Qt event loop until a condition holds, and evalJs and awaitJs use it
 * to turn asynchronous page scripts into plain return values. DesktopFixture builds a DesktopApp
 * over a temporary folder, scripted dialogs and the recording opener, then blocks until
 * whenRendered reports.
 */
#include "desktop_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "host/main_window.h"

namespace tessaron::host::testing {

void RecordingOpener::openUrl(const std::string& url) {
  std::lock_guard lock(mutex_);
  opened_.push_back(url);
}

void RecordingOpener::openPath(const std::string& path) {
  std::lock_guard lock(mutex_);
  opened_.push_back(path);
}

// Returns a copy taken under the lock, so the test can read it while other threads keep appending.
std::vector<std::string> RecordingOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

// The condition is checked before each round, so a condition that is already true returns at once
// without processing events. Each round processes events for at most 20 ms, and the loop gives
// false once the elapsed time passes timeoutMs.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QVariant evalJs(QWebEnginePage& page, const QString& script, int timeoutMs) {
  bool finished = false;
  QVariant value;
  // The result arrives through the event loop, so waitUntil pumps until this callback sets
  // finished. On timeout a failure is recorded and an invalid QVariant is returned.
  page.runJavaScript(script, [&](const QVariant& v) {
    value = v;
    finished = true;
  });
  if (!waitUntil([&] { return finished; }, timeoutMs)) ADD_FAILURE() << "script did not finish: " << script.toStdString();
  return value;
}

QString awaitJs(QWebEnginePage& page, const QString& expression, int timeoutMs) {
  // runJavaScript does not wait for promises, so the settled value is stored in window.__awaited
  // as text and polled below. Rejections are stored as "rejected: <error>", and the trailing 0
  // gives the setup script a plain result. For example, awaitJs(page, "Promise.resolve(42)")
  // answers "42".
  evalJs(page, QStringLiteral("window.__awaited = undefined; Promise.resolve(") + expression +
                   QStringLiteral(").then(function (v) { window.__awaited = String(v); },"
                                  " function (e) { window.__awaited = 'rejected: ' + e; }); 0"));
  QString out;
  const bool ok = waitUntil(
      [&] {
        const auto v = evalJs(page, QStringLiteral("window.__awaited === undefined ? null : window.__awaited"));
        // Null means the promise has not settled yet, so polling continues.
        if (v.isNull() || !v.isValid()) return false;
        out = v.toString();
        return true;
      },
      timeoutMs);
  if (!ok) ADD_FAILURE() << "promise did not settle: " << expression.toStdString();
  return out;
}

void DesktopFixture::SetUp() { ASSERT_TRUE(dataDir_.isValid()); }

void DesktopFixture::TearDown() {
  // Destroying the app first queues its deferred deletions; the processEvents call below then runs
  // them.
  app_.reset();
  // Let deferred deletions of pages and windows run before the next test.
  QCoreApplication::processEvents();
}

void DesktopFixture::startAndRender() {
  DesktopOptions options;
  options.dataDir = dataDir_.path().toStdString();
  options.dialogs = &dialogs_;
  options.opener = &opener_;
  // Left null by default, so the app uses its own credential store.
  options.credentials = credentials_;
  options.serviceUrl = QStringLiteral("http://127.0.0.1:9");
  app_ = std::make_unique<DesktopApp>(options);
  app_->window().show();
  bool rendered = false, finished = false;
  app_->window().whenRendered([&](bool ok) {
    rendered = ok;
    finished = true;
  });
  // This outer wait of 60 s outlasts whenRendered's default 30 s timeout, so finished is set even
  // when rendering fails, and the assertion below reports it.
  ASSERT_TRUE(waitUntil([&] { return finished; }, 60000));
  ASSERT_TRUE(rendered) << "the interface did not mount into #root";
}

// Valid only after startAndRender has created app_.
QWebEnginePage& DesktopFixture::page() { return *app_->window().view()->page(); }

Json DesktopFixture::invoke(const std::string& command, const Json& args) {
  return app_->runtime().invoke(command, args);
}

}  // namespace tessaron::host::testing
