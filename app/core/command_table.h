#pragma once
// The single list of commands front ends may call: "<subsystem>.<name>" → handler.
// Handlers take and return JSON with the defined field names and report failures by
// throwing (CommandError for defined texts). Registration happens once at start-up;
// after that the table is read-only and safe to call from several threads.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::core {

class CommandTable {
 public:
  using Handler = std::function<Json(Context&, const Json& args)>;

  // Throws std::logic_error on a duplicate name (a programming error).
  void add(const std::string& name, Handler handler);
  bool has(const std::string& name) const;
  std::vector<std::string> names() const;

  // Runs the handler on the calling thread. Unknown names throw CommandError
  // {name:"NotFound", status:404}; JSON type errors in args become {name:"BadRequest", status:400}.
  Json invoke(Context& ctx, const std::string& name, const Json& args) const;

 private:
  std::map<std::string, Handler> handlers_;
};

// Argument helpers: throw BadRequest naming the field when it is missing or mistyped.
std::string requireString(const Json& args, const char* field);
std::string optionalString(const Json& args, const char* field, const std::string& fallback = {});
const Json& requireField(const Json& args, const char* field);

}  // namespace tessaron::core
