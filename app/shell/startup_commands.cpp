/*
 * Registers the start-up commands on a command table. Each handler passes its arguments straight
 * to the start-up functions and returns their answers, and the declared shapes give the states
 * each command may report. The client calls shell.startUp first, then shell.continueStartUp with
 * the returned runId when the state is "storage".
 */
#include "app/shell/startup_commands.h"

#include "app/core/version.h"
#include "app/shell/startup.h"

namespace tessaron::shell {

using namespace core;
using core::string;

void registerStartupCommands(CommandTable& t) {
  // "UserView" is defined before named("UserView") refers to it. It lists the profile fields
  // together with the displayName and shortId that start-up adds.
  t.defineType("UserView", object({req("id", string()), req("email", string()), req("nickname", nullable(string())),
                                   req("is_admin", boolean()), req("created_at", string()),
                                   req("displayName", string()), req("shortId", string())}));
  const Shape user = nullable(named("UserView"));

  // notice is optional; it appears only when the service could not be reached or was failing.
  t.add({"shell.startUp",
         "Start-up, first half: sign-in and library claim; then call shell.continueStartUp when the state is \"storage\"",
         object({}),
         object({req("runId", integer()), req("state", oneOf({"login", "storage", "ready", "abandoned"})), req("user", user),
                 opt("notice", string())})},
        [](Context& c, const Json&) { return beginStartUp(c); });
  t.add({"shell.continueStartUp", "Start-up, second half: prepares the library and decides between restore and ready",
         object({req("runId", integer())}), object({req("state", oneOf({"restore", "ready", "abandoned"}))})},
        [](Context& c, const Json& a) { return finishStartUp(c, a["runId"].get<std::uint64_t>()); });
  t.add({"shell.getBootState", "Which screen the application is on, and who is signed in", object({}),
         object({req("state", oneOf({"auth", "storage", "login", "restore", "ready"})), req("user", user)})},
        [](Context& c, const Json&) { return bootStatus(c); });
  t.add({"shell.getUser", "The signed-in user, or null", object({}), user},
        [](Context& c, const Json&) { return currentUser(c); });
  t.add({"shell.refreshUser", "Fetches the signed-in user's profile from the service again", object({}), user},
        [](Context& c, const Json&) { return refreshUser(c); });
  t.add({"shell.appInfo", "The version and the support address", object({}),
         object({req("version", string()), req("supportEmail", string())})},
        [](Context&, const Json&) { return Json{{"version", kAppVersion}, {"supportEmail", kSupportEmail}}; });
}

}  // namespace tessaron::shell
