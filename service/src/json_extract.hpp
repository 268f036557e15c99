#pragma once
// Finds the JSON object in a model's free-text reply: reasoning blocks are removed,
// a fenced block wins, otherwise the last complete top-level object is taken; a
// second parse repairs raw control characters inside strings.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tessaron::service {

std::optional<nlohmann::json> extractJsonObject(const std::string& reply);

}  // namespace tessaron::service
