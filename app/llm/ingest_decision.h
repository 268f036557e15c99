#pragma once
// The ingest decision (`decideIngestAction`): does new material become its own page, or
// is it merged or appended into a listed one? Never fails: every problem becomes
// {action:"create", reason:<why>} so that the ingest goes on with a new page.
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"
#include "app/llm/decision_prompt.h"
#include "app/llm/wiki_compile.h"

namespace tessaron::llm {

struct DecisionRequest {
  std::string title;
  std::string content;
  std::vector<DecisionCandidate> existingPages;
};

// {action, targetPageId?, reason}. Reports "sending-decision" and "compiling-decision".
Json decideIngestAction(core::Context& ctx, const DecisionRequest& request, const StageCallback& onStage = {});

}  // namespace tessaron::llm
