/*
 * Builds the credential fields for a model request from saved settings, zeroing the local copy of
 * the key once it is in the fields, and wipes that key out of a request body afterwards.
 */
#include "app/llm/mode_fields.h"

#include <sodium.h>

#include "app/shell/settings.h"

namespace tessaron::llm {

Json buildLlmModeFields(core::Context& ctx) {
  const Json settings = shell::loadSettings(ctx);
  const Json& llm = settings["llm"];
  // Any mode other than "byok", including a missing one, is treated as "platform".
  const std::string mode = llm.value("mode", "platform") == "byok" ? "byok" : "platform";
  Json fields{{"mode", mode}};
  if (mode != "byok") return fields;
  for (const char* field : {"provider", "model"})
    if (llm.contains(field) && llm[field].is_string()) fields[field] = llm[field];
  // An empty key is no key: the service refuses the request and says why.
  if (auto key = shell::ensureByokKey(ctx); key && !key->empty()) {
    fields["apiKey"] = *key;
    sodium_memzero(key->data(), key->size());
  }
  return fields;
}

void wipeApiKey(Json& body) {
  if (!body.is_object()) return;
  auto it = body.find("apiKey");
  if (it == body.end() || !it->is_string()) return;
  // `get_ref` reaches the string's own buffer, so the bytes are zeroed in place before the element
  // is erased.
  auto& text = it->get_ref<std::string&>();
  sodium_memzero(text.data(), text.size());
  body.erase(it);
}

}  // namespace tessaron::llm
