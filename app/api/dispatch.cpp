#include "app/api/dispatch.h"

#include "app/core/command_error.h"

namespace tessaron::api {

namespace {

Reply failure(const std::exception& e) {
  Json envelope = core::errorEnvelope(e);
  // Defined failures of an operation (no status of their own) are the request's fault
  // as far as a transport can tell: 422, not a server error.
  int status = 422;
  if (envelope.contains("status") && envelope["status"].is_number_integer()) status = envelope["status"].get<int>();
  if (dynamic_cast<const core::CommandError*>(&e) == nullptr) status = 500;
  return Reply{false, std::move(envelope), status};
}

}  // namespace

Reply dispatch(const core::CommandTable& table, core::Context& ctx, const std::string& command, const Json& args) {
  try {
    return Reply{true, table.invoke(ctx, command, args), 200};
  } catch (const std::exception& e) {
    return failure(e);
  }
}

Reply dispatchText(const core::CommandTable& table, core::Context& ctx, const std::string& command, std::string_view argsJson) {
  Json args = Json::object();
  if (!argsJson.empty()) {
    args = Json::parse(argsJson, nullptr, false);
    if (args.is_discarded()) return failure(core::CommandError("BadRequest", "arguments are not valid JSON", 400));
  }
  return dispatch(table, ctx, command, args);
}

std::string dumpSafe(const Json& value, int indent) { return value.dump(indent, ' ', false, Json::error_handler_t::replace); }

std::string replyText(const Reply& reply) { return dumpSafe(Json{{reply.ok ? "result" : "error", reply.body}}); }

}  // namespace tessaron::api
