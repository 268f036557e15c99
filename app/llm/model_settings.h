#pragma once
// What the settings card "大模型模式" works with: the saved mode, provider and model,
// whether a key is stored (shown only masked — the key itself never leaves the core),
// saving, testing and clearing the key.
#include <optional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::llm {

// "****" for a key of at most 8 characters, else its first 4, "****" and its last 4.
std::string maskApiKey(const std::string& key);

// {mode, provider, model, keyPresent, maskedKey (null unless the key is in memory)}.
Json modelSettingsCard(core::Context& ctx);

struct ModelChoice {
  std::string mode;  // "platform" or "byok"
  std::optional<std::string> provider;
  std::optional<std::string> model;
  std::optional<std::string> apiKey;  // the typed key; empty or absent: keep the current
};

// Saves mode, provider and model; a typed key becomes the in-memory key and is written to
// the credential store (a failure there is logged; the key then lives only in memory
// until the application exits). Returns the card.
Json saveModelSettings(core::Context& ctx, const ModelChoice& choice);

// Tests the shown provider with the typed key, else the in-memory or stored key, else ""
// under the shown mode; saves the choice when the test passes.
// → {ok, message, card}
Json testModelSettings(core::Context& ctx, const ModelChoice& choice);

// Deletes the stored key and forgets the in-memory one. Returns the card.
Json clearModelKey(core::Context& ctx);

// The choice the card shows first for a loaded catalogue: a saved provider that is listed
// keeps its model when that model is listed, else gets its first model (or none); an
// unlisted provider is replaced by the first provider and its first model.
// → {provider, model} (each null when none).
Json initialModelChoice(const Json& catalog, const Json& savedProvider, const Json& savedModel);

}  // namespace tessaron::llm
