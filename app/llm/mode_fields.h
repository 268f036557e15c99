#pragma once
// The fields every model request carries so that the service knows whose credentials to
// use: {mode} in the platform mode; {mode, provider?, model?, apiKey?} in the
// bring-your-own-key mode (each only when set). Reading the key may touch the
// credential store (once per run; then it is kept in memory).
#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::llm {

Json buildLlmModeFields(core::Context& ctx);

// Overwrites the key text inside a request body built with buildLlmModeFields, so the
// copy held by the body does not outlive the request.
void wipeApiKey(Json& body);

}  // namespace tessaron::llm
