#pragma once
// The page compile (`callLlmForWiki`): material in, a validated CompiledPage out, with
// at most two attempts — the second only when the first reply could not be used, and
// then with a hint naming what failed. A failed model call ends the compile at once.
#include <functional>
#include <string>

#include "app/core/context.h"
#include "app/core/json.h"
#include "app/llm/compile_prompt.h"

namespace tessaron::llm {

// Receives "sending" before and "compiling" after each model call.
using StageCallback = std::function<void(const std::string& stage)>;

struct CompileRequest {
  std::string endpoint = "wiki_ingest";  // "wiki_ingest", "wiki_edit", "wiki_restore", "wiki_delete"
  CompileMaterial material;
};

// Throws WikiLlmError: "LLM chat 请求失败： [status] message" (a failed call), the
// parse/validation message of the last attempt, or "LLM 响应解析失败： …".
Json callLlmForWiki(core::Context& ctx, const CompileRequest& request, const StageCallback& onStage = {});

}  // namespace tessaron::llm
