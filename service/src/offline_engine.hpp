#pragma once
// The built-in, deterministic model stand-in. It recognises the application's own
// prompts and answers with replies built only from the material in them: it copies,
// shortens, counts and compares, and never invents facts, relations or judgements.
// Anything else is refused with ApiError 422 rather than answered badly.

#include <string>
#include <vector>

#include "llm_types.hpp"
#include "page_titles.hpp"
#include "prompt_parse.hpp"

namespace tessaron::service {

inline constexpr const char* kOfflineRefusal =
    "离线·抽取式引擎只能处理本应用的页面整理、合并判断、关联分析和周回顾请求；其他对话请在「大模型模式」中改用在线模型。";

// Who is asking, for the one thing the engine carries from one request to the next:
// the page titles listed by an account's latest ingest decision prompt, which the
// page compile that follows marks as [[wikilinks]] (see page_titles.hpp).
struct OfflineContext {
  std::string accountId;             // empty: nothing is remembered or recalled
  PageTitleMemory* titles = nullptr;  // not owned
};

// The reply text (JSON or Markdown, as the prompt asks) for one chat request.
std::string offlineChat(const std::vector<ChatMessage>& messages, const OfflineContext& context = {});

// The individual answers, exposed for tests and for reuse. The compile wraps the
// first occurrence of each of `knownPages`' titles in the material's text in [[ ]]
// (at most 8 links with those already there) and lists them in relatedTopics.
std::string offlineCompile(const CompileInput& in, const TitleIndex* knownPages = nullptr);
std::string offlineDecision(const DecisionInput& in);
std::string offlineRelations(const RelationInput& in);
std::string offlineWeeklyReview(const ReviewInput& in);

// Two page types (first from the content dimension) chosen by keyword rules.
std::vector<std::string> choosePageTypes(const std::string& title, const std::string& text);

}  // namespace tessaron::service
