#pragma once
// The relation-analysis prompt: which existing pages a new page relates to, with a type
// and a confidence. Pure.
#include <string>
#include <vector>

namespace tessaron::llm {

struct RelationSubject {
  std::string title;
  std::vector<std::string> pageTypes;
  std::vector<std::string> tags;
  std::string sourceUrl;  // empty when none
  std::vector<std::string> keyPoints;
};

struct RelationCandidate {
  std::string slug;
  std::string title;
  std::vector<std::string> pageTypes;
  std::string preview;  // only the first 220 characters are used
};

const std::string& relationSystemPrompt();
std::string relationUserMessage(const RelationSubject& page, const std::vector<RelationCandidate>& candidates);

}  // namespace tessaron::llm
