// The account on this machine's real credential store (gnome-keyring under the desktop
// test runner): the command line's account verbs, and pictures of the desktop window's
// sign-in and settings screens in both themes.
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>

#include "app/account/test_service.h"
#include "app/core/json.h"
#include "app/fs/temp_dir_for_tests.h"

namespace tessaron::host::testing {
namespace {

using account::testing::TestService;

// Exit code and captured output of a child process; the code stays -1 unless it exited normally.
struct ProcessResult {
  int code = -1;
  std::string out;
  std::string err;
};

// Closes stdin so a child that reads input gets end-of-file instead of hanging. A timeout records
// a test failure but still returns whatever output was captured.
ProcessResult run(const char* program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs = 120000) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QString::fromUtf8(program), args);
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(timeoutMs)) << program << " " << args.join(' ').toStdString() << " did not finish";
  return ProcessResult{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
             p.readAllStandardError().toStdString()};
}

// Asks secret-tool for the entry stored under service "tessaron" and the given account. A non-zero
// exit or empty output answers nullopt; otherwise the output is returned as printed.
std::optional<std::string> keyringEntry(const std::string& account) {
  const ProcessResult r = run("secret-tool", {"lookup", "service", "tessaron", "account", QString::fromStdString(account)},
                    QProcessEnvironment::systemEnvironment(), 20000);
  if (r.code != 0 || r.out.empty()) return std::nullopt;
  return r.out;
}

class AccountOnThisMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestService::available()) GTEST_SKIP() << "tessaron-service was not built";
    service_ = std::make_unique<TestService>();
    dataDir_ = temp_.path().string();
  }
  void TearDown() override {
    // TearDown also runs after GTEST_SKIP, and then service_ is null, so logout is only attempted
    // when a service was started.
    if (service_) cli({"logout"});  // the sign-in entries are shared by the whole keyring
    service_.reset();
  }
  // Every call goes to the test service and the temporary data folder. The password reaches the
  // CLI only through TESSARON_PASSWORD, and only when one is given.
  ProcessResult cli(QStringList args, const std::string& password = {}) {
    auto env = QProcessEnvironment::systemEnvironment();
    if (!password.empty()) env.insert("TESSARON_PASSWORD", QString::fromStdString(password));
    args = QStringList{"--data-dir", QString::fromStdString(dataDir_), "--service-url",
                       QString::fromStdString(service_->url())} + args;
    return run(TESSARON_CLI_BIN, args, env);
  }

  // Shared by every sign-in and registration in these tests.
  static constexpr const char* kPassword = "Desktop-Test-2026";
  fs::testing::TempDir temp_{"tessaron-desktop-account"};
  std::unique_ptr<TestService> service_;
  std::string dataDir_;
};

TEST_F(AccountOnThisMachine, CommandLineVerbsKeepTheSessionInTheKeyring) {
  ProcessResult r = cli({"register", "--email", "desk@example.com", "--accept-terms", "--json"}, kPassword);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const Json registered = Json::parse(r.out);
  const std::string id = registered["user"]["id"];
  const auto access = keyringEntry("auth-access-token");
  ASSERT_TRUE(access);
  // rfind with position 0 tests that the stored token starts with "tsa_".
  EXPECT_EQ(access->rfind("tsa_", 0), 0u) << "the access token rests in the keyring";

  // Later commands are the same account on its own library.
  r = cli({"whoami", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out)["user"]["email"], "desk@example.com");
  // The manifest's userId must match the registered id, and its file must sit under
  // accounts/<id>/library.
  r = cli({"invoke", "store.loadManifest"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out)["userId"], id);
  EXPECT_TRUE(std::filesystem::exists(dataDir_ + "/accounts/" + id + "/library/manifest.json"));

  r = cli({"logout"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Logging out must remove the access token from the keyring, not only from the data folder.
  EXPECT_FALSE(keyringEntry("auth-access-token"));
  r = cli({"whoami"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("未登录"), std::string::npos) << r.err;

  // A wrong password fails with code 1 and the same message as the logged-out whoami above.
  r = cli({"login", "--email", "desk@example.com"}, "Wrong-Password-1");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("未登录"), std::string::npos) << r.err;
  r = cli({"login"}, kPassword);
  // Leaving out the e-mail is reported with code 2, distinct from a failed sign-in's code 1.
  EXPECT_EQ(r.code, 2) << "no e-mail";
  r = cli({"login", "--email", "desk@example.com", "--json"}, kPassword);
  EXPECT_EQ(r.code, 0) << r.err;
  // A successful login reports that the session is remembered.
  EXPECT_EQ(Json::parse(r.out)["remembered"], true);
}

// Mean brightness 0–255 and the number of distinct colours (a blank or failed render has
// one or two).
std::pair<double, int> describe(const QImage& image) {
  // Samples every fourth pixel in each direction. A 1280×820 image gives 320×205 = 65,600 samples.
  // It answers their mean qGray value and how many distinct QRgb values appear; an empty image
  // gives (0,0).
  double sum = 0;
  QSet<QRgb> colours;
  int n = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) {
      const QRgb c = image.pixel(x, y);
      sum += qGray(c);
      colours.insert(c);
      ++n;
    }
  return {n ? sum / n : 0, static_cast<int>(colours.size())};
}

TEST_F(AccountOnThisMachine, DesktopPicturesOfSignInAndSettingsInBothThemes) {
  const char* configured = std::getenv("TESSARON_SCREENSHOTS");
  // TESSARON_SCREENSHOTS is used when set and non-empty; otherwise a tessaron-screenshots folder
  // under the system temp directory.
  const std::string dir = configured && *configured ? configured : (std::filesystem::temp_directory_path() / "tessaron-screenshots").string();
  std::filesystem::create_directories(dir);
  // Runs the desktop binary with --screenshot, adding --open for a route when one is given. It
  // expects exit code 0 and a loadable PNG, and returns that image's brightness and colour count.
  auto picture = [&](const std::string& name, const QString& address) {
    const std::string file = dir + "/desktop-" + name + ".png";
    QStringList args{"--data-dir", QString::fromStdString(dataDir_), "--service-url", QString::fromStdString(service_->url()),
                     "--screenshot", QString::fromStdString(file)};
    if (!address.isEmpty()) args << "--open" << address;
    const ProcessResult r = run(TESSARON_DESKTOP_BIN, args, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
    QImage image(QString::fromStdString(file));
    EXPECT_FALSE(image.isNull()) << file;
    return describe(image);
  };
  auto theme = [&](const char* mode) {
    // The theme is written through the CLI into the same data folder that the desktop process is
    // then started on.
    ASSERT_EQ(cli({"invoke", "shell.updateTheme", QString("{\"mode\":\"%1\"}").arg(mode)}).code, 0);
  };

  theme("light");
  const auto signInLight = picture("sign-in-light", "");
  theme("dark");
  const auto signInDark = picture("sign-in-dark", "");
  // Registering between the two pairs makes the settings pictures show a signed-in account. The
  // theme is set again after registering, before each settings picture.
  ASSERT_EQ(cli({"register", "--email", "pictures@example.com", "--nickname", "读者", "--accept-terms"}, kPassword).code, 0);
  theme("dark");
  const auto settingsDark = picture("settings-dark", "/settings");
  theme("light");
  const auto settingsLight = picture("settings-light", "/settings");

  // A real render has many distinct colours, while a blank window has one or two, so more than 20
  // marks a rendered screen.
  for (const auto& [brightness, colours] : {signInLight, signInDark, settingsLight, settingsDark})
    EXPECT_GT(colours, 20) << "a rendered screen, not a blank window";
  // The dark picture's mean brightness must sit more than 60 below the light one's; for example,
  // 40 against 230 passes.
  EXPECT_LT(signInDark.first + 60, signInLight.first) << "the dark theme is dark";
  EXPECT_LT(settingsDark.first + 60, settingsLight.first);
}

}  // namespace
}  // namespace tessaron::host::testing
