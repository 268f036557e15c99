/*
 * Runs the command-line account verbs (register, login, logout, whoami) against a Runtime built
 * from the given options. runAccountVerb checks the arguments and reads the password before it
 * opens the Runtime. Register and login store tokens through an account command, then hand the
 * reply to signedIn, which runs start-up and reports. Logout and whoami first bring back the
 * stored session through restoreSession. Every exception is caught once at the end and passed to
 * failure, which picks the exit code; report then writes either JSON to standard output or a line
 * of text.
 */
#include "cli/account_verbs.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "app/core/command_error.h"
#include "app/fs/library_location.h"
#include "app/shell/startup.h"
#include "app/store/manifest.h"

namespace tessaron::cli {

namespace {

// Exit codes shared by every path: 0 success, 1 operation failed, 2 unacceptable command line or
// input.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Marks input problems found here; failure maps it to exit code 2 and the error name
// ValidationError.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The password: TESSARON_PASSWORD, else standard input (asked for without echo on a
// terminal, else its first line). Never a command-line argument, where other users of
// the machine could read it.
std::string readPassword() {
  // An empty variable counts as unset, so the password falls through to standard input.
  if (const char* env = std::getenv("TESSARON_PASSWORD"); env != nullptr && *env != '\0') return env;
  std::string line;
  if (::isatty(STDIN_FILENO) != 0) {
    // The prompt goes to standard error so standard output stays clean for the result, for example
    // with --json.
    std::cerr << "密码：" << std::flush;
    termios saved{};
    // If the terminal settings cannot be read, the password is still read, only with echo left on.
    const bool canHide = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (canHide) {
      termios quiet = saved;
      // Only ECHO is cleared; canonical line input stays on, so Enter still ends the line.
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::getline(std::cin, line);
    // The saved settings are put back after the read, even when input ended without a line.
    if (canHide) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Enter was not echoed, so the newline is printed here to keep later output on its own line.
    std::cerr << "\n";
  } else {
    std::getline(std::cin, line);
  }
  // Drops a trailing carriage return, so a CRLF line such as "abc\r" gives the same password as
  // "abc".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty line or end of input is a usage error (exit 2), not a failed sign-in.
  if (line.empty()) throw UsageError("没有密码：请从标准输入提供，或设置环境变量 TESSARON_PASSWORD");
  return line;
}

Json errorJson(const std::exception& e) { return core::errorEnvelope(e); }

// What a person reads: the service's own words when it refused.
std::string errorText(const std::exception& e) {
  // A CommandError that carries a string detail shows that text; anything else shows what().
  if (const auto* ce = dynamic_cast<const core::CommandError*>(&e); ce != nullptr && ce->detail() && ce->detail()->is_string())
    return ce->detail()->get<std::string>();
  return e.what();
}

// With --json, result goes to standard output whatever the code is, and text is ignored. Otherwise
// text goes to standard output on success, or to standard error with a "tessaron <verb>: " prefix
// on failure. Empty text prints nothing. The code is returned unchanged.
int report(const AccountVerb& v, int code, const Json& result, const std::string& text) {
  if (v.json) {
    std::cout << result.dump(2) << "\n";
  } else if (!text.empty()) {
    (code == kDone ? std::cout : std::cerr) << (code == kDone ? "" : "tessaron " + v.verb + ": ") << text << "\n";
  }
  return code;
}

int failure(const AccountVerb& v, const std::exception& e, const std::string& serviceUrl) {
  const auto* ce = dynamic_cast<const core::CommandError*>(&e);
  // In text mode a network error also names the service address. In JSON mode it takes the general
  // path below.
  if (ce != nullptr && ce->name() == "NetworkError" && !v.json) {
    return report(v, kFailed, Json(), std::string(e.what()) + "（服务地址：" + serviceUrl + "）");
  }
  // Both local UsageErrors and ValidationErrors from the service count as usage, so both give exit
  // code 2.
  const bool usage = dynamic_cast<const UsageError*>(&e) != nullptr || (ce != nullptr && ce->name() == "ValidationError");
  // CommandErrors keep the core error envelope; other exceptions get a bare {name, message}.
  Json error = ce != nullptr ? errorJson(e) : Json{{"name", usage ? "ValidationError" : "Error"}, {"message", e.what()}};
  return report(v, usage ? kUsage : kFailed, Json{{"ok", false}, {"error", error}}, errorText(e));
}

// The e-mail, with the nickname appended only when it is a string, then a user-ID line, then a
// library line only when library is non-empty.
std::string describe(const Json& user, const std::string& library) {
  std::string out = user.value("email", std::string());
  if (user.contains("nickname") && user["nickname"].is_string()) out += "（" + user["nickname"].get<std::string>() + "）";
  out += "\n用户 ID：" + user.value("id", std::string());
  if (!library.empty()) out += "\n档案库：" + library;
  return out;
}

// After the tokens are stored, start-up makes the account current and claims its library.
int signedIn(api::Runtime& runtime, const AccountVerb& v, const Json& stored) {
  // Start-up reads the tokens just stored, so it must run after the sign-up or sign-in call.
  const Json started = shell::runStartUp(runtime.context());
  const std::string library = runtime.context().location.getActiveLibraryPath();
  Json result{{"ok", true}, {"remembered", stored["remembered"]}, {"user", started["user"]}, {"library", library}};
  // A session that was not remembered is reported as a failure (exit 1), with the service's
  // warning as the text.
  if (!stored["remembered"].get<bool>()) {
    // The session would end with this process: for the command line that is a failure.
    result["ok"] = false;
    return report(v, kFailed, result, stored.value("warning", std::string()));
  }
  // Any start-up state other than ready or restore means the sign-in worked but the account could
  // not be read.
  if (started["state"] != "ready" && started["state"] != "restore")
    return report(v, kFailed, result, "已登录，但无法读取账号信息");
  return report(v, kDone, result, "已登录：" + describe(started["user"], library));
}

}  // namespace

// Begins start-up; a "storage" state is completed with finishStartUp using the run's runId, and
// that result's state is returned instead. A notice from the first step is printed to standard
// error in every case.
std::string restoreSession(api::Runtime& runtime) {
  const Json begun = shell::beginStartUp(runtime.context());
  std::string state = begun["state"];
  if (state == "storage") state = shell::finishStartUp(runtime.context(), begun["runId"].get<std::uint64_t>())["state"];
  if (begun.contains("notice")) std::cerr << "tessaron: " << begun["notice"].get<std::string>() << "\n";
  return state;
}

int runAccountVerb(const api::RuntimeOptions& options, const AccountVerb& v) {
  try {
    // Register and login both need an e-mail; logout and whoami do not.
    if ((v.verb == "register" || v.verb == "login") && v.email.empty()) throw UsageError("需要 --email");
    if (v.verb == "register" && !v.acceptTerms)
      throw UsageError("注册前请阅读并同意《服务条款》（" + options.serviceUrl + "/terms）与《隐私政策》（" +
                       options.serviceUrl + "/privacy），然后加上 --accept-terms");
    // The password is read before the Runtime is built, so a missing password exits with code 2
    // before anything is opened.
    const std::string password = (v.verb == "register" || v.verb == "login") ? readPassword() : std::string();
    api::Runtime runtime(options);

    if (v.verb == "register") {
      // confirmPassword repeats the same value, and consent is sent as true only because
      // --accept-terms was checked above.
      const Json stored = runtime.invoke("account.signUp", {{"email", v.email},
                                                            {"nickname", v.nickname},
                                                            {"password", password},
                                                            {"confirmPassword", password},
                                                            {"consent", true}});
      return signedIn(runtime, v, stored);
    }
    if (v.verb == "login") {
      const Json stored = runtime.invoke("account.signIn", {{"email", v.email}, {"password", password}});
      return signedIn(runtime, v, stored);
    }
    if (v.verb == "logout") {
      // Sign-out acts on the account's own entries (and the wipe on its copy): the session
      // is restored first, and when the service cannot confirm it, the account last
      // signed in on this machine is the one.
      if (restoreSession(runtime) == "login") {
        // When restore ends at the login state, the account hinted as last signed in becomes
        // current, if there is a hint.
        if (const auto hint = store::readUserIdHint(runtime.context())) runtime.context().location.setCurrentAccountId(*hint);
      }
      // Sign-out is called whatever the restore produced.
      runtime.invoke("account.signOut", {{"wipeLocalData", v.wipe}});
      return report(v, kDone, Json{{"ok", true}, {"wiped", v.wipe}}, v.wipe ? "已退出登录，本机档案副本已删除" : "已退出登录");
    }
    // whoami
    const std::string state = restoreSession(runtime);
    // A null user means nobody is signed in; that is exit 1 with signedIn false.
    const Json user = shell::currentUser(runtime.context());
    if (user.is_null()) return report(v, kFailed, Json{{"ok", false}, {"signedIn", false}}, "未登录");
    const std::string library = runtime.context().location.getActiveLibraryPath();
    return report(v, kDone, Json{{"ok", true}, {"signedIn", true}, {"state", state}, {"user", user}, {"library", library}},
                  describe(user, library));
  } catch (const std::exception& e) {
    // Every exception from the block ends here, including those thrown while building the Runtime.
    return failure(v, e, options.serviceUrl);
  }
}

}  // namespace tessaron::cli
