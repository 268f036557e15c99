#pragma once
// Finding and parsing the one JSON object a model reply is supposed to hold. Replies are
// outside input: reasoning blocks, Markdown fences, prose around the object, raw line
// breaks or stray quotes inside strings and cut-off output are all expected. Every
// function here is total on any byte string (invalid UTF-8 included): it returns a result
// or throws one of the errors named, never anything else. Safe to call concurrently.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/core/json.h"

namespace tessaron::llm {

// Objects and arrays nested deeper than this are refused by the parser (a reply is a
// flat record; the limit keeps hostile input from exhausting the stack).
inline constexpr int kMaxJsonDepth = 128;

struct ExtractedJson {
  std::string text;
  std::string source;  // "fence", "thinkstripped" or "raw"
};

// Reasoning blocks ("<think>…</think>") removed; then the first fenced block, else the
// last complete object of the stripped text, else of the reply as received. Throws
// WikiLlmError "No JSON object found in LLM response" (with a note on a reasoning block
// cut off by the token limit when "<think>" has no "</think>").
ExtractedJson extractLlmJson(std::string_view reply);

// The last complete top-level {…} of the text (braces inside strings ignored), or
// nullopt. A truncated final object yields the complete one before it.
std::optional<std::string> findLastJsonObject(std::string_view text);

// A parse failure, carrying the parser's message of the last pass.
class JsonParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Standard JSON; else after escaping raw control characters inside strings; else after
// also escaping quotes that cannot close their string. Throws JsonParseError.
Json parseJsonLenient(std::string_view text);

// The repair passes on their own (exposed for tests).
std::string escapeControlCharsInStrings(std::string_view text);
std::string escapeStrayQuotes(std::string_view text);

// extractLlmJson then parseJsonLenient; no schema. Throws WikiLlmError or JsonParseError.
Json parseLlmJson(std::string_view reply);

}  // namespace tessaron::llm
