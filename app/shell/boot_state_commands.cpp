/*
 * Registers one command that reports the start screen: "ready" when a library path setting exists
 * and no current account id is set, otherwise "login".
 */
#include "app/shell/boot_state_commands.h"

#include "app/fs/library_location.h"

namespace tessaron::shell {

void registerBootStateCommands(core::CommandTable& table) {
  using namespace core;
  table.add({"shell.getBootState", "Which screen the application starts on", object({}),
             object({req("state", oneOf({"login", "restore", "ready"}))})}, [](core::Context& ctx, const Json&) {
    const bool ready = ctx.location.libraryPathSetting().has_value() && !ctx.location.currentAccountId();
    return Json{{"state", ready ? "ready" : "login"}};
  });
}

}  // namespace tessaron::shell
