#pragma once
// The ingest-decision prompt: should new material become its own page, or be merged or
// appended into an existing one. Pure.
#include <string>
#include <vector>

namespace tessaron::llm {

struct DecisionCandidate {
  std::string id;
  std::string title;
  std::string slug;
  std::string content;  // only the first 200 characters are used
};

const std::string& decisionSystemPrompt();

// The user message: the new material (its first 500 characters), every listed page (the
// first 200 characters of each), the decision rules and the output format.
std::string decisionUserMessage(const std::string& title, const std::string& content,
                                const std::vector<DecisionCandidate>& pages);

}  // namespace tessaron::llm
