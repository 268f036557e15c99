#include "app/core/command_table.h"

#include <stdexcept>

#include "app/core/command_error.h"

namespace tessaron::core {

void CommandTable::add(const std::string& name, Handler handler) {
  if (!handlers_.emplace(name, std::move(handler)).second) throw std::logic_error("duplicate command: " + name);
}

bool CommandTable::has(const std::string& name) const { return handlers_.count(name) != 0; }

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(handlers_.size());
  for (const auto& [name, handler] : handlers_) out.push_back(name);
  return out;
}

Json CommandTable::invoke(Context& ctx, const std::string& name, const Json& args) const {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) throw CommandError("NotFound", "unknown command: " + name, 404);
  try {
    return it->second(ctx, args.is_null() ? Json::object() : args);
  } catch (const nlohmann::json::type_error& e) {
    throw CommandError("BadRequest", std::string("bad arguments for ") + name + ": " + e.what(), 400);
  }
}

const Json& requireField(const Json& args, const char* field) {
  if (!args.is_object() || !args.contains(field))
    throw CommandError("BadRequest", std::string("missing argument: ") + field, 400);
  return args[field];
}

std::string requireString(const Json& args, const char* field) {
  const Json& v = requireField(args, field);
  if (!v.is_string()) throw CommandError("BadRequest", std::string("argument must be a string: ") + field, 400);
  return v.get<std::string>();
}

std::string optionalString(const Json& args, const char* field, const std::string& fallback) {
  if (!args.is_object() || !args.contains(field) || args[field].is_null()) return fallback;
  const Json& v = args[field];
  if (!v.is_string()) throw CommandError("BadRequest", std::string("argument must be a string: ") + field, 400);
  return v.get<std::string>();
}

}  // namespace tessaron::core
