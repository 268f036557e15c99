/*
 * Registers host.* commands for the application version, its data folder and desktop actions.
 * host.version and host.appDataDir need no platform. The four actions go through platformAction,
 * which fails when the context has no Platform. It passes a CommandError through unchanged, turns
 * any other exception into a command failure carrying its message and returns JSON null on
 * success. host.openUrl checks the address's scheme before any platform call.
 */
#include "app/shell/platform_commands.h"

#include "app/core/command_error.h"
#include "app/core/platform.h"
#include "app/core/version.h"
#include "app/fs/library_location.h"

namespace tessaron::shell {

using namespace core;
using core::string;

namespace {

// Fails the command when the context carries no Platform, so callers only ever see a usable
// reference.
Platform& platformOf(Context& ctx) {
  if (ctx.platform == nullptr) fail("not available without the desktop host");
  return *ctx.platform;
}

// Runs a platform action, reporting the system's refusal as the command's error text.
template <typename F>
Json platformAction(Context& ctx, F&& action) {
  Platform& platform = platformOf(ctx);
  try {
    action(platform);
  } catch (const CommandError&) {
    throw;
  } catch (const std::exception& e) {
    fail(e.what());
  }
  return Json(nullptr);
}

bool hasOpenableScheme(const std::string& url) {
  std::string scheme;
  for (char ch : url) {
    if (ch == ':') break;
    scheme.push_back(static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch));
  }
  return scheme.size() < url.size() && (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel");
}

}  // namespace

void registerPlatformCommands(CommandTable& t) {
  // Needs no platform, so it also works without the desktop host.
  t.add({"host.version", "The application's version", object({}), string()},
        [](Context&, const Json&) { return Json(kAppVersion); });
  t.add({"host.appDataDir", "The per-user application data folder", object({}), string()},
        [](Context& c, const Json&) { return Json(c.location.appDataDir()); });
  t.add({"host.openUrl", "Opens a web or mail address with the system", object({req("url", string())}), null()},
        [](Context& c, const Json& a) {
          const auto url = requireString(a, "url");
          // Only addresses a browser or mail program handles: any other scheme could hand a
          // page-chosen target to an arbitrary registered program.
          if (!hasOpenableScheme(url)) fail("only http, https, mailto and tel addresses can be opened: " + url);
          return platformAction(c, [&](Platform& p) { p.openUrl(url); });
        });
  // The path argument is declared with PathAccess::Open in the schema; the handler passes it on
  // without a further check.
  t.add({"host.openPath", "Opens a file of the application's folders with its default program",
         object({req("path", path(PathAccess::Open))}), null()},
        [](Context& c, const Json& a) {
          const auto path = requireString(a, "path");
          return platformAction(c, [&](Platform& p) { p.openPath(path); });
        });
  t.add({"host.restart", "Quits and starts the application again", object({}), null()},
        [](Context& c, const Json&) { return platformAction(c, [](Platform& p) { p.restart(); }); });
  t.add({"host.open_legal_window", "Opens or focuses the window of a legal page",
         object({req("label", string()), req("url", string()), req("title", string())}), null()},
        [](Context& c, const Json& a) {
          const auto label = requireString(a, "label");
          const auto url = requireString(a, "url");
          const auto title = requireString(a, "title");
          return platformAction(c, [&](Platform& p) { p.openLegalWindow(label, url, title); });
        });
}

}  // namespace tessaron::shell
