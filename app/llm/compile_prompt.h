#pragma once
// The page-compile prompt: the fixed system message, the retry hint appended to it on the
// second attempt, and the user message carrying the material. Pure.
#include <string>
#include <vector>

namespace tessaron::llm {

// The system message of every page compile.
const std::string& wikiSystemPrompt();

// Appended to the system message on the second attempt. `failures` are the entries the
// hint quotes (at most four are used).
std::string compileRetryHint(const std::vector<std::string>& failures);

// The failing entries quoted by the retry hint for an error message: for a schema failure
// the entries after the prefix (split at ";", trimmed, empty ones dropped, at most 4);
// for any other failure the whole message.
std::vector<std::string> retryHintEntries(const std::string& errorMessage);

struct CompileMaterial {
  std::string title;
  std::string html;
  // Present for a page that exists already (the background re-compiles).
  std::string existingPageId;
  std::string slug;
  std::vector<std::string> prevPageTypes;
  std::vector<std::string> prevTags;
};

// "Title: …", a blank line, "Body HTML:", the HTML; then the context lines when any.
std::string compileUserMessage(const CompileMaterial& material);

}  // namespace tessaron::llm
