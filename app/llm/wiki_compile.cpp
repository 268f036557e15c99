/*
 * Runs the page compile with up to kAttempts tries. Each try sends a system prompt and the user
 * message, which is built once from the material, through chatCompletion, then hands the reply to
 * parseLlmWikiResponse. A failed chat call is rethrown at once as a WikiLlmError. Only a
 * WikiLlmError from parsing leads to another try.
 */
#include "app/llm/wiki_compile.h"

#include <optional>

#include "app/core/log.h"
#include "app/llm/chat_client.h"
#include "app/llm/llm_errors.h"
#include "app/llm/wiki_reply.h"
#include "app/text/utf8.h"

namespace tessaron::llm {

namespace {

constexpr int kAttempts = 2;

std::string chatFailureMessage(const std::exception& e) {
  // A recognised LLM CommandError that carries no status is shown as [500].
  if (const auto* command = dynamic_cast<const core::CommandError*>(&e); command && isLlmError(*command))
    return "LLM chat 请求失败： [" + std::to_string(command->status().value_or(500)) + "] " + command->what();
  return std::string("LLM chat 请求失败： ") + e.what();
}

}  // namespace

Json callLlmForWiki(core::Context& ctx, const CompileRequest& request, const StageCallback& onStage) {
  const auto stage = [&](const char* name) {
    if (onStage) onStage(name);
  };
  const std::string user = compileUserMessage(request.material);
  const ChatOptions options{0.3, 16000, request.endpoint};
  std::optional<core::CommandError> lastParseError;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    std::string system = wikiSystemPrompt();
    // The first attempt uses the plain prompt; a retry appends hints drawn from the previous parse
    // failure's message.
    if (attempt > 1 && lastParseError) system += compileRetryHint(retryHintEntries(lastParseError->what()));
    stage("sending");
    std::string reply;
    try {
      reply = chatCompletion(ctx, {{"system", system}, {"user", user}}, options);
    } catch (const std::exception& e) {
      throw wikiLlmError(chatFailureMessage(e));
    }
    stage("compiling");
    try {
      return parseLlmWikiResponse(reply, request.endpoint);
    } catch (const core::CommandError& e) {
      // Any other CommandError from parsing is wrapped and ends the compile without a retry.
      if (!isWikiLlmError(e)) throw wikiLlmError(std::string("LLM 响应解析失败： ") + e.what());
      lastParseError = e;
      if (attempt < kAttempts)
        core::logWarning("[llm-wiki] LLM 响应解析/校验失败，准备 retry " + std::to_string(attempt + 1) + "/" +
                         std::to_string(kAttempts) + ": " + text::codePointPrefix(e.what(), 200));
    } catch (const std::exception& e) {
      throw wikiLlmError(std::string("LLM 响应解析失败： ") + e.what());
    }
  }
  // Once the attempts are used up, the caller gets the last attempt's own parse or validation
  // error rather than a generic one.
  if (lastParseError) throw *lastParseError;
  throw wikiLlmError("LLM 调用失败： 未知原因");
}

}  // namespace tessaron::llm
