/*
 * Builds the body from the mode fields, adds the messages and options, sends it through
 * ctx.service and returns the reply's content string. A KeyWipe guard wipes the key in the body
 * when the function exits, by return or by throw. A service ApiException is rethrown as llmError
 * with its status (500 when absent); other errors pass through unchanged.
 */
#include "app/llm/chat_client.h"

#include "app/core/command_error.h"
#include "app/core/service_client.h"
#include "app/llm/llm_errors.h"
#include "app/llm/mode_fields.h"

namespace tessaron::llm {

namespace {

// Wipes the key inside the request body when the call is over, whatever its outcome.
struct KeyWipe {
  core::ServiceRequest& request;
  ~KeyWipe() {
    if (request.json) wipeApiKey(*request.json);
  }
};

}  // namespace

std::string chatCompletion(core::Context& ctx, std::vector<ChatMessage> messages, const ChatOptions& options) {
  if (!ctx.service) throw llmError(503, "服务未连接");
  core::ServiceRequest request;
  request.method = "POST";
  request.path = "/api/llm/chat";
  // The guard is created before request.json is set, and its destructor checks that json is
  // present, so a throw from buildLlmModeFields leaves nothing to wipe.
  KeyWipe wipe{request};
  request.json = buildLlmModeFields(ctx);
  Json list = Json::array();
  for (auto& m : messages) {
    Json message = Json::object();
    message["role"] = std::move(m.role);
    message["content"] = std::move(m.content);
    list.push_back(std::move(message));
  }
  (*request.json)["messages"] = std::move(list);
  (*request.json)["temperature"] = options.temperature;
  (*request.json)["maxTokens"] = options.maxTokens;
  (*request.json)["endpoint"] = options.endpoint;
  core::ServiceReply reply;
  try {
    reply = ctx.service->request(request);
  } catch (const core::CommandError& e) {
    if (e.name() == "ApiException") {
      const auto& detail = e.detail();
      // A string detail is used as the service's own message; otherwise the exception's what() is
      // used.
      const std::string message =
          detail && detail->is_string() ? detail->get<std::string>() : std::string(e.what());
      throw llmError(e.status().value_or(500), message);
    }
    throw;
  }
  const Json* content = nullptr;
  if (reply.json && reply.json->is_object()) {
    auto it = reply.json->find("content");
    if (it != reply.json->end()) content = &*it;
  }
  if (!content || !content->is_string() || content->get_ref<const std::string&>().empty())
    throw llmError(500, "LLM 返回内容为空");
  return content->get<std::string>();
}

}  // namespace tessaron::llm
