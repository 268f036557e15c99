/*
 * Declares the events and the JobStatus type that other subsystems share, and registers the
 * version and job commands. Each command pairs a spec (name, summary, argument shape, result
 * shape) with a handler that takes the context and the parsed arguments. The job commands forward
 * to ctx.jobs and turn its answers into JSON matching the declared result shapes.
 */
#include "app/api/api_commands.h"

#include "app/core/command_error.h"
#include "app/core/events.h"
#include "app/core/jobs.h"
#include "app/core/version.h"

namespace tessaron::api {

using namespace core;

void registerApiCommands(CommandTable& table) {
  // pageId is optional, so listeners must handle a change with no page, such as a change to the
  // whole library.
  table.defineEvent({kPagesChanged, "A page, the page list or the library changed",
                     object({req("reason", core::string()), opt("pageId", core::string())})});
  table.defineEvent({kSessionExpired, "The sign-in has ended", object({req("reason", core::string())})});
  table.defineEvent({kJobEvent, "Progress of long work",
                     object({req("jobId", core::string()), req("kind", core::string()), req("stage", core::string()),
                             req("done", number()), req("total", number()), req("message", core::string()),
                             opt("error", any()), opt("detail", any())})});
  // Named so that jobs.status can refer to it through named("JobStatus"); state is limited to the
  // four listed values.
  table.defineType("JobStatus", object({req("jobId", core::string()), req("kind", core::string()),
                                        req("state", oneOf({"running", "done", "failed", "cancelled"})),
                                        opt("result", any()), opt("error", any())}));

  table.add({"api.version", "The application's version", object({}), core::string()},
            [](Context&, const Json&) { return Json(kAppVersion); });
  table.add({"jobs.cancel", "Asks a running job to stop; false when no such job runs",
             object({req("jobId", core::string())}), boolean()},
            [](Context& ctx, const Json& args) { return Json(ctx.jobs.cancel(requireString(args, "jobId"))); });
  table.add({"jobs.status", "The state of a job, or null when unknown", object({req("jobId", core::string())}),
             nullable(named("JobStatus"))},
            [](Context& ctx, const Json& args) {
    auto status = ctx.jobs.status(requireString(args, "jobId"));
    // An unknown id yields JSON null, which the nullable result shape allows.
    return status ? *status : Json(nullptr);
  });
}

}  // namespace tessaron::api
