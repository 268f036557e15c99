/*
 * Builds the main window as a widget holding one web view, sized to its start size and centred on
 * the primary screen. The constructor creates the page and registers the bridge object under
 * "tessaronHost" on a web channel. It then adds a bridge script built from the service URL, and
 * only after that installs the page and loads the start URL. whenRendered polls the page with
 * JavaScript every 100 ms. It calls its callback once: with true when the interface has mounted,
 * or with false after the timeout.
 */
#include "host/main_window.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <memory>

#include "app/core/version.h"
#include "host/app_icon.h"
#include "host/bridge.h"
#include "host/bridge_script.h"
#include "host/web_page.h"

namespace tessaron::host {

MainWindow::MainWindow(const Setup& setup) : view_(new QWebEngineView(this)), channel_(new QWebChannel(this)) {
  setObjectName(QStringLiteral("main"));
  setWindowTitle(QString::fromUtf8(core::kWindowTitle));
  setWindowIcon(appIcon());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kInitialWidth, kInitialHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Centres the start size in the screen's free area. For example, an available area of
    // 1920×1040 at the origin has its centre at (959,519); moving by (640,410) places the top-left
    // corner at (319,109).
    move(area.center() - QPoint(kInitialWidth / 2, kInitialHeight / 2));
  }
  // The interface handles drops inside the page only; files from the system are not taken.
  setAcceptDrops(false);

  auto* page = new MainPage(*setup.profile, *setup.opener, setup.dialogs, setup.start.adjusted(QUrl::RemovePath), view_);
  // The bridge object must be registered before the channel is attached. The page's scripts look
  // it up by the name "tessaronHost".
  channel_->registerObject(QStringLiteral("tessaronHost"), setup.bridge);
  page->setWebChannel(channel_, QWebEngineScript::MainWorld);

  QWebEngineScript script;
  script.setName(QStringLiteral("tessaron-bridge"));
  script.setSourceCode(bridgeScriptSource(setup.serviceUrl));
  // Injecting at document creation lets the bridge exist before any of the page's own scripts run.
  // Running in the main world gives those scripts the same JavaScript context as the bridge.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  // Only the top frame gets the bridge; iframes don't receive the script.
  script.setRunsOnSubFrames(false);
  page->scripts().insert(script);

  // The page, its channel and its script are all in place before load(), so the first navigation
  // already carries the bridge.
  view_->setPage(page);
  view_->setAcceptDrops(false);
  view_->load(setup.start);
}

MainWindow::~MainWindow() = default;

void MainWindow::whenRendered(std::function<void(bool ok)> done, int timeoutMs) {
  // The callback is shared between the timer handler and every pending JavaScript reply.
  // std::exchange empties it on first use, so done runs at most once. A "mounted" reply that
  // arrives after a timeout, or a second true reply from an earlier poll, finds it empty and does
  // nothing.
  auto callback = std::make_shared<std::function<void(bool)>>(std::move(done));
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto* timer = new QTimer(this);
  timer->setInterval(100);
  connect(timer, &QTimer::timeout, this, [this, timer, callback, clock, timeoutMs] {
    // The timeout is checked only on ticks, so done(false) can fire up to one 100 ms interval
    // after timeoutMs has passed.
    if (clock->elapsed() > timeoutMs) {
      timer->deleteLater();
      if (*callback) std::exchange(*callback, nullptr)(false);
      return;
    }
    view_->page()->runJavaScript(
        // Mounted, and nothing is still loading (busy screens and cards mark themselves
        // aria-busy), so a picture shows the screen as the user gets to see it.
        QStringLiteral("(function(){var r=document.getElementById('root');"
                       "return document.readyState==='complete'&&!!r&&r.childElementCount>0"
                       "&&!document.querySelector('[aria-busy=\"true\"]');})()"),
        [timer, callback](const QVariant& mounted) {
          // A false reply leaves the timer running for the next poll. An empty callback means the
          // result was already reported.
          if (!mounted.toBool() || !*callback) return;
          timer->stop();
          timer->deleteLater();
          std::exchange(*callback, nullptr)(true);
        });
  });
  timer->start();
}

}  // namespace tessaron::host
