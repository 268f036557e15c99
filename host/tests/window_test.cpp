// The main window with the real interface: it renders, keeps its minimum size, the
// bridge carries commands and events, and links leave the window for the system.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QSet>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include "app/core/event_bus.h"
#include "app/api/runtime.h"
#include "desktop_fixture.h"
#include "host/legal_windows.h"
#include "host/main_window.h"
#include "host/screenshot.h"

namespace tessaron::host::testing {
namespace {

// A blank or failed render is one or two flat colours; the shell has text, a card and
// an accent colour.
int distinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

class MainWindowTest : public DesktopFixture {};

// A real left click (a user gesture, unlike element.click()) at a point of the view.
void clickAt(QWebEngineView& view, QPoint point) {
  QWidget* target = view.focusProxy() != nullptr ? view.focusProxy() : &view;
  const QPointF local(point), global(target->mapToGlobal(point));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
}

// Puts a link over the top-left corner of the page and clicks it like a user would.
void clickLink(QWebEnginePage& page, QWebEngineView& view, const std::string& href, const std::string& target) {
  evalJs(page, QStringLiteral("var a=document.createElement('a');a.id='test-link';a.href=%1;a.target=%2;"
                              "a.textContent='link';a.style.cssText='position:fixed;left:0;top:0;width:300px;"
                              "height:80px;display:block;z-index:2147483647;background:#fff';"
                              "document.body.appendChild(a);0")
                   .arg(QString::fromStdString(Json(href).dump()), QString::fromStdString(Json(target).dump())));
  // The view must be on screen, its input widget in place and the link laid out under
  // the point; clicks stay apart so two are never one double click.
  ASSERT_TRUE(waitUntil([&] {
    return view.focusProxy() != nullptr && view.window()->windowHandle() != nullptr &&
           view.window()->windowHandle()->isExposed() &&
           evalJs(page, QStringLiteral("(document.elementFromPoint(40,30)||{}).id")).toString() == "test-link";
  }));
  waitUntil([] { return false; }, 700);
  // Synthesised input now and then does not reach a freshly laid-out page; a click is
  // repeated only when the page saw none (counted before any handler of the page runs).
  evalJs(page, QStringLiteral("if(!window.__clickCount){window.__clickCount=0;window.addEventListener('click',"
                              "function(){window.__clickCount++;},true);}0"));
  const int before = evalJs(page, QStringLiteral("window.__clickCount")).toInt();
  for (int attempt = 0; attempt < 3; ++attempt) {
    clickAt(view, QPoint(40, 30));
    if (waitUntil([&] { return evalJs(page, QStringLiteral("window.__clickCount")).toInt() > before; }, 2000)) break;
  }
  evalJs(page, QStringLiteral("var l=document.getElementById('test-link');if(l)l.remove();0"));
}

TEST_F(MainWindowTest, InterfaceRendersWithIdentityAndPolicy) {
  startAndRender();
  auto& window = app_->window();
  EXPECT_EQ(window.objectName(), "main");
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Tessaron · 桌面版"));
  EXPECT_EQ(window.size(), QSize(1280, 820));
  EXPECT_FALSE(window.windowIcon().isNull());
  // The shell itself and its first screen: start-up asked the core through the UI's own
  // transport (so the bridge existed before the page's scripts ran) and, nobody being
  // signed in, landed on the sign-in screen.
  EXPECT_EQ(evalJs(page(), QStringLiteral("document.documentElement.lang")).toString(), "zh-CN");
  EXPECT_EQ(evalJs(page(), QStringLiteral("document.title")).toString(), QStringLiteral("Tessaron · 桌面版"));
  ASSERT_TRUE(waitUntil([&] {
    return evalJs(page(), QStringLiteral("(document.querySelector('h1')||{}).textContent")).toString() ==
           QStringLiteral("欢迎回来");
  }));
  EXPECT_EQ(page().url(), QUrl(QStringLiteral("tessaron://app/login")));
  EXPECT_EQ(evalJs(page(), QStringLiteral("document.querySelectorAll('.boot-error').length")).toInt(), 0);

  // The security policy is in force: an inline script added now does not run, an
  // allowed one (the theme script, by hash) did.
  const auto policy =
      evalJs(page(), QStringLiteral("document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content"))
          .toString();
  EXPECT_TRUE(policy.contains(QStringLiteral("object-src 'none'"))) << policy.toStdString();
  EXPECT_TRUE(policy.contains(QStringLiteral("http://127.0.0.1:9"))) << policy.toStdString();
  evalJs(page(), QStringLiteral("var s=document.createElement('script');s.textContent='window.__inlineRan=1';"
                                "document.head.appendChild(s);0"));
  EXPECT_EQ(evalJs(page(), QStringLiteral("String(window.__inlineRan)")).toString(), "undefined");

  const QImage shot = grabWindow(window);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(1280, 820) * window.devicePixelRatioF());
  EXPECT_GT(distinctColours(shot), 20);
}

TEST_F(MainWindowTest, MinimumSizeHolds) {
  startAndRender();
  auto& window = app_->window();
  window.resize(400, 300);
  waitUntil([] { return false; }, 300);
  EXPECT_GE(window.width(), 960);
  EXPECT_GE(window.height(), 640);
  ASSERT_NE(window.windowHandle(), nullptr);
  EXPECT_EQ(window.windowHandle()->minimumSize(), QSize(960, 640));
  window.resize(2000, 1500);  // no maximum
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(window.size(), QSize(2000, 1500));
}

TEST_F(MainWindowTest, BridgeCarriesResultsErrorsAndEvents) {
  startAndRender();
  EXPECT_EQ(awaitJs(page(), QStringLiteral("window.tessaronBridge.invoke('host.version', '{}')")),
            R"({"result":"1.8.2"})");
  const auto error = Json::parse(
      awaitJs(page(), QStringLiteral("window.tessaronBridge.invoke('host.nope', '{}')")).toStdString());
  EXPECT_EQ(error["error"]["name"], "NotFound");
  EXPECT_EQ(error["error"]["status"], 404);
  const auto bad =
      Json::parse(awaitJs(page(), QStringLiteral("window.tessaronBridge.invoke('host.version', '{oops')")).toStdString());
  EXPECT_EQ(bad["error"]["name"], "BadRequest");

  // Several calls in flight at once each get their own reply.
  EXPECT_EQ(awaitJs(page(), QStringLiteral("Promise.all([1,2,3,4,5,6].map(function(i){return "
                                           "window.tessaronBridge.invoke('host.join', JSON.stringify({paths:['/a', "
                                           "String(i)]}));})).then(function(r){return r.join('|');})")),
            R"({"result":"/a/1"}|{"result":"/a/2"}|{"result":"/a/3"}|{"result":"/a/4"}|{"result":"/a/5"}|{"result":"/a/6"})");

  evalJs(page(), QStringLiteral("window.__events=[];window.tessaronBridge.onEvent(function(n,p){"
                                "window.__events.push(n+' '+p);});0"));
  app_->runtime().context().events.publish("pages-changed", {{"reason", "test"}});
  ASSERT_TRUE(waitUntil([&] {
    return evalJs(page(), QStringLiteral("window.__events.join(',')")).toString() ==
           QStringLiteral(R"(pages-changed {"reason":"test"})");
  }));
}

TEST_F(MainWindowTest, SecretStoredThroughTheBridgeIsInTheSystemStore) {
  startAndRender();
  const auto key = QStringLiteral("byok-key:bridge-%1").arg(QCoreApplication::applicationPid());
  const auto lookup = [&] {
    QProcess p;
    p.start(QStringLiteral("secret-tool"), QStringList{QStringLiteral("lookup"), QStringLiteral("service"),
                                                       QStringLiteral("tessaron"), QStringLiteral("account"), key});
    p.waitForFinished(20000);
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()).trimmed() : QString();
  };
  EXPECT_EQ(awaitJs(page(), QStringLiteral("window.tessaronBridge.invoke('keys.store_secret', JSON.stringify({args:"
                                           "{key:'%1', value_b64:'sk-typed key'}}))")
                                .arg(key)),
            R"({"result":null})");
  EXPECT_EQ(lookup(), QStringLiteral("sk-typed key"));
  EXPECT_EQ(awaitJs(page(), QStringLiteral("window.tessaronBridge.invoke('keys.load_secret', '{\"key\":\"%1\"}')").arg(key)),
            R"({"result":{"value_b64":"sk-typed key"}})");
  EXPECT_EQ(awaitJs(page(), QStringLiteral("window.tessaronBridge.invoke('keys.delete_secret', '{\"key\":\"%1\"}')").arg(key)),
            R"({"result":null})");
  EXPECT_EQ(lookup(), QString());
}

TEST_F(MainWindowTest, AlertShowsANativeMessage) {
  startAndRender();
  evalJs(page(), QStringLiteral("alert('保存失败'); 0"));
  ASSERT_TRUE(waitUntil([&] { return !dialogs_.messages().empty(); }));
  EXPECT_EQ(dialogs_.messages().back(), "保存失败");
}

TEST_F(MainWindowTest, LinksLeaveTheWindowForTheSystem) {
  startAndRender();
  struct Case {
    const char* href;
    const char* target;
    const char* opened;  // what the system is asked to open
  };
  const Case cases[] = {
      {"https://example.org/a", "", "https://example.org/a"},
      {"HTTP://example.org/b", "_blank", "HTTP://example.org/b"},
      {"mailto:someone@example.org", "", "mailto:someone@example.org"},
      {"tel:+4312345", "_blank", "tel:+4312345"},
  };
  std::size_t expected = 0;
  for (const auto& c : cases) {
    clickLink(page(), *app_->window().view(), c.href, c.target);
    ++expected;
    ASSERT_TRUE(waitUntil([&] { return opener_.opened().size() == expected; })) << c.href;
    // The system gets the address as written (schemes compare without regard to case).
    EXPECT_EQ(QUrl(QString::fromStdString(opener_.opened().back())), QUrl(QString::fromLatin1(c.opened))) << c.href;
  }
  // Still the interface (its router may have moved to another path of it).
  EXPECT_EQ(page().url().adjusted(QUrl::RemovePath), QUrl(QStringLiteral("tessaron://app")));
  EXPECT_EQ(app_->legalWindows().openCount(), 0);

  // The service's terms link opens the legal window instead, twice clicked → one window.
  for (int i = 0; i < 2; ++i) clickLink(page(), *app_->window().view(), "http://127.0.0.1:9/terms", "");
  ASSERT_TRUE(waitUntil([&] { return app_->legalWindows().openCount() == 1; }));
  waitUntil([] { return false; }, 500);
  EXPECT_EQ(app_->legalWindows().openCount(), 1);
  auto* legal = app_->legalWindows().window("legal-terms");
  ASSERT_NE(legal, nullptr);
  EXPECT_EQ(legal->windowTitle(), QStringLiteral("Tessaron · 服务条款"));
  EXPECT_EQ(opener_.opened().size(), expected);
}

TEST(DesktopExecutable, ScreenshotFlagSavesTheRenderedWindow) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto file = dir.filePath(QStringLiteral("shot.png"));
  QProcess desktop;
  desktop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  desktop.start(QStringLiteral(TESSARON_DESKTOP_BIN),
                {QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("data")), QStringLiteral("--screenshot"), file});
  ASSERT_TRUE(desktop.waitForFinished(120000));
  EXPECT_EQ(desktop.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(desktop.exitCode(), 0);
  QImage shot(file);
  ASSERT_FALSE(shot.isNull()) << "no PNG at " << file.toStdString();
  EXPECT_EQ(shot.size(), QSize(1280, 820) * shot.devicePixelRatio());
  EXPECT_GT(distinctColours(shot), 20);
}

}  // namespace
}  // namespace tessaron::host::testing
