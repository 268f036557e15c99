#pragma once
// Recognises the application's fixed prompts and reads their inputs back out of the
// message texts, so the offline engine can answer them. Parsing is tolerant: missing
// sections give empty fields, never an error.

#include <optional>
#include <string>
#include <vector>

#include "llm_types.hpp"

namespace tessaron::service {

enum class PromptKind { Unknown, PageCompile, IngestDecision, RelationAnalysis, WeeklyReview };

PromptKind classifyPrompt(const std::vector<ChatMessage>& messages);

struct CompileInput {
  std::string title;
  std::string html;
  std::string pageId;
  std::string slug;
  std::vector<std::string> prevPageTypes;
  std::vector<std::string> prevTags;
};

struct ExistingPage {
  std::string id;
  std::string title;
  std::string slug;
  std::string content;
};

struct DecisionInput {
  std::string title;
  std::string content;
  std::vector<ExistingPage> pages;
};

struct RelationCandidate {
  std::string slug;
  std::string title;
  std::vector<std::string> pageTypes;
  std::string preview;
};

struct RelationInput {
  std::string title;
  std::vector<std::string> pageTypes;
  std::vector<std::string> tags;
  std::string sourceUrl;
  std::vector<std::string> keyPoints;
  std::vector<RelationCandidate> candidates;
};

struct DiaryEntry {
  std::string date;
  std::string text;
};

struct ReviewInput {
  bool empty = false;  // the "no entries this week" prompt
  std::vector<DiaryEntry> entries;
};

CompileInput parseCompileInput(const std::string& userMessage);
DecisionInput parseDecisionInput(const std::string& userMessage);
RelationInput parseRelationInput(const std::string& userMessage);
ReviewInput parseReviewInput(const std::string& userMessage);

// The last message with role "user" (empty when none), and the first "system" one.
std::string userText(const std::vector<ChatMessage>& messages);
std::string systemText(const std::vector<ChatMessage>& messages);

// Splits "a, b,c" at commas (ASCII or full-width), trimming, dropping empties.
std::vector<std::string> splitList(const std::string& text);

}  // namespace tessaron::service
