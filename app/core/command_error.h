#pragma once
// The one error type that crosses the command boundary. Front ends serialise it as
// {name, message, status?, detail?} so screens can show exactly the defined texts.
#include <optional>
#include <stdexcept>
#include <string>

#include "app/core/json.h"

namespace tessaron::core {

class CommandError : public std::runtime_error {
 public:
  // `name` is the error kind: "Error" for plain failures, "ApiException" (the service
  // refused), "NetworkError" (the service could not be reached), "ValidationError" (a
  // form the screen may not send), "LlmError", "WikiLlmError", "NotFound" (unknown
  // command) or "BadRequest" (malformed arguments).
  CommandError(std::string name, const std::string& message, std::optional<int> status = std::nullopt,
               std::optional<Json> detail = std::nullopt);

  const std::string& name() const noexcept { return name_; }
  const std::optional<int>& status() const noexcept { return status_; }
  const std::optional<Json>& detail() const noexcept { return detail_; }

  Json toJson() const;

 private:
  std::string name_;
  std::optional<int> status_;
  std::optional<Json> detail_;
};

// A plain failure with a message text (the common case for store operations).
[[noreturn]] void fail(const std::string& message);

// The envelope for any exception escaping a handler: CommandError keeps its fields,
// anything else becomes {name:"Error", message: what()}.
Json errorEnvelope(const std::exception& e);

}  // namespace tessaron::core
