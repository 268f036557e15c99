#include "app/api/api_commands.h"

#include "app/api/command_error.h"
#include "app/api/jobs.h"
#include "app/api/version.h"

namespace tessaron::api {

void registerApiCommands(CommandTable& table) {
  table.add("api.version", [](Context&, const Json&) { return Json(kAppVersion); });
  table.add("jobs.cancel", [](Context& ctx, const Json& args) { return Json(ctx.jobs.cancel(requireString(args, "jobId"))); });
  table.add("jobs.status", [](Context& ctx, const Json& args) {
    auto status = ctx.jobs.status(requireString(args, "jobId"));
    return status ? *status : Json(nullptr);
  });
}

}  // namespace tessaron::api
