#pragma once
// The single list of commands front ends may call: "<subsystem>.<name>" → handler.
// Every command is declared once with its argument and result shapes and a one-line
// summary; the interface's typed command map is generated from these declarations.
//
// Arguments are outside input (any script in the page can send any JSON): they are
// checked against the declared shape before the handler runs, and every path argument
// against the file-access scope. Handlers report failures by throwing (CommandError for
// defined texts). Registration happens once at start-up; after that the table is
// read-only and safe to call from several threads.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"
#include "app/core/shape.h"

namespace tessaron::core {

struct CommandSpec {
  std::string name;
  std::string summary;
  Shape args = object({});
  Shape result = null();
};

struct EventSpec {
  std::string name;
  std::string summary;
  Shape payload;
};

class CommandTable {
 public:
  using Handler = std::function<Json(Context&, const Json& args)>;

  // Throws std::logic_error on a duplicate name (a programming error).
  void add(CommandSpec spec, Handler handler);
  void defineType(const std::string& name, Shape shape) { types_.define(name, std::move(shape)); }
  void defineEvent(EventSpec spec);

  bool has(const std::string& name) const;
  std::vector<std::string> names() const;
  const CommandSpec* spec(const std::string& name) const;
  const TypeCatalogue& types() const { return types_; }
  const std::vector<EventSpec>& events() const { return events_; }

  // When on, every result is checked against its declared shape and a mismatch fails the
  // call (a programming error surfaced as an "Internal" error). The test build turns it on.
  void setCheckResults(bool on) { checkResults_ = on; }

  // Runs the handler on the calling thread. Unknown names throw CommandError
  // {name:"NotFound", status:404}; arguments that do not fit their shape (and JSON type
  // errors inside handlers) {name:"BadRequest", status:400}; paths outside the scope
  // {name:"Forbidden", status:403}.
  Json invoke(Context& ctx, const std::string& name, const Json& args) const;

 private:
  struct Entry {
    CommandSpec spec;
    Handler handler;
  };
  std::map<std::string, Entry> entries_;
  TypeCatalogue types_;
  std::vector<EventSpec> events_;
  bool checkResults_ = false;
};

// Argument readers for handlers. The declared shape has already been checked, so these
// mostly read; they still throw BadRequest naming the field when it is missing or mistyped.
std::string requireString(const Json& args, const char* field);
std::string optionalString(const Json& args, const char* field, const std::string& fallback = {});
const Json& requireField(const Json& args, const char* field);
bool optionalBool(const Json& args, const char* field, bool fallback = false);

}  // namespace tessaron::core
