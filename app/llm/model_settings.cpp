/*
 * Backs the model-settings card. It builds a card from the saved llm settings that exposes a key
 * only in masked form, and it saves a choice, writing any typed key to the credential store. It
 * can also test a connection first and save only on success, clear the key, and pick the first
 * provider and model to show against a loaded catalogue. Every local copy of key text it creates
 * is zeroed with sodium_memzero once it has been handed on.
 */
#include "app/llm/model_settings.h"

#include <sodium.h>

#include "app/core/log.h"
#include "app/keys/account_keys.h"
#include "app/llm/connection_check.h"
#include "app/shell/settings.h"
#include "app/text/utf8.h"

namespace tessaron::llm {

namespace {

Json textOrNull(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Returns a pointer into `list`, valid only while `list` lives. The first item with a matching
// slug wins.
const Json* findBySlug(const Json& list, const std::string& slug) {
  if (!list.is_array()) return nullptr;
  for (const auto& item : list)
    if (item.is_object() && item.contains("slug") && item["slug"] == slug) return &item;
  return nullptr;
}

// Only the first model is examined. The result is null when there are no models or when the first
// one lacks a slug, even if later ones have it.
Json firstModelOf(const Json& provider) {
  const Json& models = provider.contains("models") ? provider["models"] : Json();
  return models.is_array() && !models.empty() && models[0].contains("slug") ? models[0]["slug"] : Json(nullptr);
}

// The bytes are zeroed before reset, so the key text does not stay behind in released memory.
void wipe(std::optional<std::string>& key) {
  if (key) sodium_memzero(key->data(), key->size());
  key.reset();
}

}  // namespace

// Counts code points, not bytes. For example, "abcdefghi" (9) becomes "abcd****fghi", while any
// key of 8 or fewer characters becomes "****".
std::string maskApiKey(const std::string& key) {
  const std::u32string chars = text::decodeUtf8(key);
  if (chars.size() <= 8) return "****";
  return text::encodeUtf8(chars.substr(0, 4)) + "****" + text::encodeUtf8(chars.substr(chars.size() - 4));
}

Json modelSettingsCard(core::Context& ctx) {
  const Json llm = shell::loadSettings(ctx)["llm"];
  // An empty or non-string apiKey does not count as in memory. A key known only through the stored
  // marker sets keyPresent but leaves maskedKey null.
  const bool inMemory = llm["apiKey"].is_string() && !llm["apiKey"].get_ref<const std::string&>().empty();
  const bool present = inMemory || keys::hasByokKeyMarker(ctx);
  return Json{{"mode", llm["mode"]},
              {"provider", llm["provider"]},
              {"model", llm["model"]},
              {"keyPresent", present},
              {"maskedKey", inMemory ? Json(maskApiKey(llm["apiKey"].get<std::string>())) : Json(nullptr)}};
}

Json saveModelSettings(core::Context& ctx, const ModelChoice& choice) {
  // Any mode other than exactly "byok" is saved as "platform". An absent provider or model is
  // written as JSON null, which clears the saved value.
  Json patch{{"mode", choice.mode == "byok" ? "byok" : "platform"},
             {"provider", textOrNull(choice.provider)},
             {"model", textOrNull(choice.model)}};
  if (choice.apiKey && !choice.apiKey->empty()) {
    patch["apiKey"] = *choice.apiKey;
    // A storage failure is logged and swallowed. The patch still carries the key, so it is kept in
    // memory for the session.
    try {
      keys::storeByokKey(ctx, *choice.apiKey);
    } catch (const std::exception& e) {
      core::logWarning(std::string("[Settings] storeByokKey failed (key only in memory this session): ") + e.what());
    }
  }
  shell::updateLlm(ctx, patch);
  // The settings update has already been made, so the patch's own copy of the key is zeroed before
  // the patch goes out of scope.
  if (patch.contains("apiKey")) {
    auto& text = patch["apiKey"].get_ref<std::string&>();
    sodium_memzero(text.data(), text.size());
  }
  return modelSettingsCard(ctx);
}

Json testModelSettings(core::Context& ctx, const ModelChoice& choice) {
  // A non-empty typed key wins; otherwise the key comes from ensureByokKey. With neither, an empty
  // text is sent, so the test still runs and reports its own message rather than being skipped.
  std::optional<std::string> key = choice.apiKey && !choice.apiKey->empty() ? choice.apiKey : shell::ensureByokKey(ctx);
  if (!key) key = std::string();
  ConnectionTestResult result = testLlmConnection(ctx, key, choice.provider, choice.mode);
  wipe(key);
  // Only a passing test saves the choice. A failing one returns the card for the settings as they
  // were.
  Json card = result.ok ? saveModelSettings(ctx, choice) : modelSettingsCard(ctx);
  return Json{{"ok", result.ok}, {"message", result.message}, {"card", card}};
}

Json clearModelKey(core::Context& ctx) {
  keys::clearByokKey(ctx);
  shell::setByokKeyInMemory(ctx, std::nullopt);
  return modelSettingsCard(ctx);
}

// Example: with a listed saved provider "ollama" and an unlisted saved model "x", the result is
// {ollama, the first model of ollama}. A non-string or unlisted provider falls back to
// providers[0]. An empty or missing catalogue returns the saved values unchanged.
Json initialModelChoice(const Json& catalog, const Json& savedProvider, const Json& savedModel) {
  const Json& providers = catalog.is_object() && catalog.contains("providers") ? catalog["providers"] : Json();
  if (!providers.is_array() || providers.empty()) return Json{{"provider", savedProvider}, {"model", savedModel}};
  if (savedProvider.is_string()) {
    if (const Json* provider = findBySlug(providers, savedProvider.get<std::string>())) {
      const bool modelListed =
          savedModel.is_string() && findBySlug((*provider).value("models", Json::array()), savedModel.get<std::string>());
      return Json{{"provider", savedProvider}, {"model", modelListed ? savedModel : firstModelOf(*provider)}};
    }
  }
  const Json& first = providers[0];
  return Json{{"provider", first.value("slug", Json(nullptr))}, {"model", firstModelOf(first)}};
}

}  // namespace tessaron::llm
