/*
 * Holds the command and event registry and the dispatch path. add and defineEvent reject duplicate
 * names. invoke looks up the entry, treats null arguments as an empty object, and checks them
 * against the declared shape and path scope. It then runs the handler and turns JSON type errors
 * into BadRequest. When enabled, it also checks the result shape. The argument readers throw
 * BadRequest naming the field.
 */
#include "app/core/command_table.h"

#include <stdexcept>

#include "app/core/command_error.h"

namespace tessaron::core {

void CommandTable::add(CommandSpec spec, Handler handler) {
  // Copied because the spec is moved into the entry, yet the name is still needed for the key and
  // the error text.
  const std::string name = spec.name;
  // emplace never replaces an entry; a false second means the name was taken.
  if (!entries_.emplace(name, Entry{std::move(spec), std::move(handler)}).second)
    throw std::logic_error("duplicate command: " + name);
}

void CommandTable::defineEvent(EventSpec spec) {
  for (const auto& e : events_)
    if (e.name == spec.name) throw std::logic_error("duplicate event: " + spec.name);
  events_.push_back(std::move(spec));
}

bool CommandTable::has(const std::string& name) const { return entries_.count(name) != 0; }

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  // The map is keyed by name, so the list comes out sorted.
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

const CommandSpec* CommandTable::spec(const std::string& name) const {
  const auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second.spec;
}

Json CommandTable::invoke(Context& ctx, const std::string& name, const Json& args) const {
  const auto it = entries_.find(name);
  if (it == entries_.end()) throw CommandError("NotFound", "unknown command: " + name, 404);
  const Entry& entry = it->second;
  // Both branches lvalues: with a temporary on one side the conditional would copy the
  // arguments, a whole page or page list, on every call.
  static const Json kNoArguments = Json::object();
  // Lets commands that take no arguments be called with null.
  const Json& given = args.is_null() ? kNoArguments : args;
  if (const auto bad = checkShape(entry.spec.args, given, types_, ctx.checkPath); !bad.empty())
    throw CommandError("BadRequest", "bad arguments for " + name + ": " + bad, 400);
  Json result;
  try {
    result = entry.handler(ctx, given);
  } catch (const nlohmann::json::type_error& e) {
    throw CommandError("BadRequest", std::string("bad arguments for ") + name + ": " + e.what(), 400);
  }
  if (checkResults_) {
    // No path check here: results are only matched against their declared shape.
    if (const auto bad = checkShape(entry.spec.result, result, types_); !bad.empty())
      throw CommandError("Internal", "result of " + name + " does not match its declaration: " + bad, 500);
  }
  return result;
}

const Json& requireField(const Json& args, const char* field) {
  if (!args.is_object() || !args.contains(field))
    throw CommandError("BadRequest", std::string("missing argument: ") + field, 400);
  // A field that is present but null is returned as null.
  return args[field];
}

std::string requireString(const Json& args, const char* field) {
  const Json& v = requireField(args, field);
  if (!v.is_string()) throw CommandError("BadRequest", std::string("argument must be a string: ") + field, 400);
  return v.get<std::string>();
}

std::string optionalString(const Json& args, const char* field, const std::string& fallback) {
  // Absent and null both give the fallback; any other wrong type throws.
  if (!args.is_object() || !args.contains(field) || args[field].is_null()) return fallback;
  const Json& v = args[field];
  if (!v.is_string()) throw CommandError("BadRequest", std::string("argument must be a string: ") + field, 400);
  return v.get<std::string>();
}

bool optionalBool(const Json& args, const char* field, bool fallback) {
  if (!args.is_object() || !args.contains(field) || args[field].is_null()) return fallback;
  const Json& v = args[field];
  if (!v.is_boolean()) throw CommandError("BadRequest", std::string("argument must be a boolean: ") + field, 400);
  return v.get<bool>();
}

}  // namespace tessaron::core
