#pragma once
// The ingest-decision prompt: should new material become its own page, or be merged or
// appended into an existing one. Pure.
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::llm {

// Views into the listing the decision is made over (every page of the library, so
// nothing is copied); the listing must outlive the request.
struct DecisionCandidate {
  std::string_view id;
  std::string_view title;
  std::string_view slug;
  std::string_view content;  // only the first 200 characters are used
};

const std::string& decisionSystemPrompt();

// The user message: the new material (its first 500 characters), every listed page (the
// first 200 characters of each), the decision rules and the output format.
std::string decisionUserMessage(const std::string& title, const std::string& content,
                                const std::vector<DecisionCandidate>& pages);

}  // namespace tessaron::llm
