#include "app/shell/boot_state_commands.h"

#include "app/fs/library_location.h"

namespace tessaron::shell {

void registerBootStateCommands(core::CommandTable& table) {
  table.add("shell.getBootState", [](core::Context& ctx, const Json&) {
    const bool ready = ctx.location.libraryPathSetting().has_value() && !ctx.location.currentAccountId();
    return Json{{"state", ready ? "ready" : "login"}};
  });
}

}  // namespace tessaron::shell
