/*
 * Asks the chat model whether new material should be merged into a listed page, appended to one,
 * or made into a new page, and turns every failure into a create decision. The request sends the
 * system prompt and the user message, parses the reply as JSON and checks it against the decision
 * schema. A merge or append must also name a non-empty target that is one of the listed
 * candidates. Each fallback logs a warning and carries its reason in the returned object.
 */
#include "app/llm/ingest_decision.h"

#include <algorithm>

#include "app/core/log.h"
#include "app/llm/chat_client.h"
#include "app/llm/llm_json.h"
#include "app/llm/reply_schemas.h"

namespace tessaron::llm {

namespace {

// Every failure path goes through here, so the reason is both logged and returned in the decision.
Json fallBackToCreate(const std::string& reason) {
  core::logWarning("[llm-wiki] decideIngestAction: " + reason);
  return Json{{"action", "create"}, {"reason", reason}};
}

}  // namespace

Json decideIngestAction(core::Context& ctx, const DecisionRequest& request, const StageCallback& onStage) {
  const auto stage = [&](const char* name) {
    if (onStage) onStage(name);
  };
  stage("sending-decision");
  std::string reply;
  try {
    std::vector<ChatMessage> messages;
    messages.push_back({"system", decisionSystemPrompt()});
    messages.push_back({"user", decisionUserMessage(request.title, request.content, request.existingPages)});
    reply = chatCompletion(ctx, std::move(messages), ChatOptions{0.2, 8000, "wiki_ingest"});
  } catch (const std::exception& e) {
    const std::string message = e.what();
    // The second stage is reported on failure too, so a listener sees the same two stages whether
    // or not the call succeeded.
    stage("compiling-decision");
    return fallBackToCreate("LLM 决策失败： " + (message.empty() ? std::string("unknown") : message) + ",降级为创建新页");
  }
  stage("compiling-decision");
  Json parsed;
  try {
    parsed = parseLlmJson(reply);
  } catch (const std::exception&) {
    return fallBackToCreate("LLM 决策响应解析失败，降级为创建新页");
  }
  Validation decision = validateIngestDecision(parsed);
  if (!decision.ok()) return fallBackToCreate("LLM 决策响应无法解析，降级为创建新页");
  Json& d = decision.value;
  const std::string action = d["action"].get<std::string>();
  if (action == "merge" || action == "append") {
    const bool hasTarget = d.contains("targetPageId") && d["targetPageId"].is_string() &&
                           !d["targetPageId"].get_ref<const std::string&>().empty();
    if (!hasTarget) return fallBackToCreate("merge/append 缺 targetPageId,降级");
    const std::string target = d["targetPageId"].get<std::string>();
    // The target is compared with the ids of the listing the prompt was built from; an id that is
    // not among them falls back to create.
    const bool listed = std::any_of(request.existingPages.begin(), request.existingPages.end(),
                                    [&](const DecisionCandidate& p) { return p.id == target; });
    if (!listed) return fallBackToCreate("merge/append targetPageId 不在候选，降级");
  }
  return std::move(d);
}

}  // namespace tessaron::llm
