#pragma once
// The one path from a front end's request to a command and back: the desktop bridge,
// the loopback HTTP transport and the command line all parse arguments, invoke and wrap
// errors here, so they answer the same request the same way.
#include <string>
#include <string_view>

#include "app/core/command_table.h"
#include "app/core/json.h"

namespace tessaron::api {

struct Reply {
  bool ok = false;
  // The command's result when ok, else the error envelope {name, message, status?, detail?}.
  Json body;
  // HTTP-style status: 200; the error's own status; 422 for a defined failure without
  // one; 500 for anything unexpected.
  int status = 200;
};

// Parses `argsJson` (empty means {}) and runs the command on the calling thread. Never throws.
Reply dispatchText(const core::CommandTable& table, core::Context& ctx, const std::string& command, std::string_view argsJson);

// The same with arguments already parsed (a request body that carries them as JSON).
Reply dispatch(const core::CommandTable& table, core::Context& ctx, const std::string& command, const Json& args);

// {"result": …} or {"error": …}; text that is not valid UTF-8 is replaced, never fatal.
std::string replyText(const Reply& reply);
// JSON text of any value with invalid UTF-8 replaced.
std::string dumpSafe(const Json& value, int indent = -1);

}  // namespace tessaron::api
