// open_legal_window: one window per label, focus on the second call, parse errors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "app/core/command_error.h"
#include "desktop_fixture.h"
#include "host/legal_windows.h"

namespace tessaron::host::testing {
namespace {

// Only visible top-level widgets count, so a legal window that was closed or hidden is not counted
// even while its widget still exists.
int topLevelWindowsNamed(const QString& name) {
  int n = 0;
  for (auto* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) ++n;
  return n;
}

class LegalWindowTest : public DesktopFixture {};

TEST_F(LegalWindowTest, SameLabelTwiceOpensOneWindow) {
  startAndRender();
  // The title is non-ASCII so the title check below shows it passes through the command unchanged.
  const Json args = {{"label", "legal-terms"}, {"url", "http://127.0.0.1:9/terms?embed=1"}, {"title", "Tessaron · 服务条款"}};
  // The direct call answers null; for the page call below, args is dumped twice, first to JSON
  // text and then as a string literal, because the bridge takes its arguments as a JSON string.
  EXPECT_EQ(invoke("host.open_legal_window", args), Json(nullptr));
  // The second call comes from the page, as a click would, through a worker thread.
  EXPECT_EQ(awaitJs(page(), QStringLiteral("window.tessaronBridge.invoke('host.open_legal_window', %1)")
                                .arg(QString::fromStdString(Json(args.dump()).dump()))),
            R"({"result":null})");
  // Two opens under one label leave exactly one visible window.
  EXPECT_EQ(topLevelWindowsNamed(QStringLiteral("legal-terms")), 1);
  auto* w = app_->legalWindows().window("legal-terms");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Tessaron · 服务条款"));
  EXPECT_EQ(w->size(), QSize(760, 840));

  // A different label gets its own window, so windows are kept per label.
  invoke("host.open_legal_window",
         {{"label", "legal-privacy"}, {"url", "http://127.0.0.1:9/privacy?embed=1"}, {"title", "Tessaron · 隐私政策"}});
  EXPECT_EQ(app_->legalWindows().openCount(), 2);

  // Closed by the user, it opens afresh next time.
  w->close();
  // The count drops only after the close is processed, so waiting here makes the next call open a
  // new window instead of focusing the closed one.
  ASSERT_TRUE(waitUntil([&] { return app_->legalWindows().openCount() == 1; }));
  invoke("host.open_legal_window", args);
  EXPECT_EQ(app_->legalWindows().openCount(), 2);
}

TEST_F(LegalWindowTest, BadUrlFailsWithParseError) {
  startAndRender();
  // A space in the host, no scheme, an empty string and an unclosed IPv6 bracket.
  const char* bad[] = {"http://exa mple.com/terms", "not a url", "", "http://[::1/terms"};
  for (const char* url : bad) {
    try {
      invoke("host.open_legal_window", {{"label", "legal-terms"}, {"url", url}, {"title", "t"}});
      ADD_FAILURE() << "accepted " << url;
    } catch (const core::CommandError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("bad url: ", 0), 0u) << message;
      // "bad url: " is 9 characters, so the message must carry parser text after the prefix.
      EXPECT_GT(message.size(), 9u) << "the parse error follows the prefix for " << url;
    }
  }
  // No refused URL left a window behind.
  EXPECT_EQ(app_->legalWindows().openCount(), 0);
}

}  // namespace
}  // namespace tessaron::host::testing
