#include "app/api/api_commands.h"

#include "app/core/command_error.h"
#include "app/core/jobs.h"
#include "app/core/version.h"

namespace tessaron::api {

using namespace core;

void registerApiCommands(CommandTable& table) {
  table.add("api.version", [](Context&, const Json&) { return Json(kAppVersion); });
  table.add("jobs.cancel", [](Context& ctx, const Json& args) { return Json(ctx.jobs.cancel(requireString(args, "jobId"))); });
  table.add("jobs.status", [](Context& ctx, const Json& args) {
    auto status = ctx.jobs.status(requireString(args, "jobId"));
    return status ? *status : Json(nullptr);
  });
}

}  // namespace tessaron::api
