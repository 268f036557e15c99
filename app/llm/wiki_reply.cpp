/*
 * Validates a compile reply in three stages: locate the JSON in the reply, parse it leniently,
 * then check it against the CompiledPage schema. A failure at any stage becomes a WikiLlmError,
 * after a diagnostic record holding the reply (cut at 4000 characters) is logged. Quotes in
 * messages are counted in code points after malformed UTF-8 is replaced, so a message stays valid
 * text.
 */
#include "app/llm/wiki_reply.h"

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/llm/llm_errors.h"
#include "app/llm/llm_json.h"
#include "app/llm/reply_schemas.h"
#include "app/text/utf8.h"

namespace tessaron::llm {

namespace {

constexpr std::size_t kExcerptChars = 500;
constexpr std::size_t kRecordChars = 4000;

std::string excerpt(std::string_view text) {
  const std::string clean = text::sanitizeUtf8(text);
  // For example, 600 'x' characters give the first 500 followed by "...[truncated]"; 500 or fewer
  // come back whole.
  if (text::codePointCount(clean) <= kExcerptChars) return clean;
  return text::codePointPrefix(clean, kExcerptChars) + "...[truncated]";
}

void logFailure(const std::string& label, const core::CommandError& error, std::string_view reply) {
  core::logError("[parseLlmWikiResponse] " +
                 llmParseFailureRecord(core::SystemClock().nowIso(), label, error.name(), error.what(), reply));
}

}  // namespace

std::string llmParseFailureRecord(const std::string& nowIso, const std::string& label, const std::string& errorName,
                                  const std::string& message, std::string_view reply) {
  const std::string clean = text::sanitizeUtf8(reply);
  const std::size_t length = text::codePointCount(clean);
  std::string body = clean;
  // For example, a 4001-character reply keeps 4000 characters and adds "full 4001 chars".
  if (length > kRecordChars)
    body = text::codePointPrefix(clean, kRecordChars) + "\n...[truncated, full " + std::to_string(length) + " chars]";
  return "\n===== " + nowIso + " [" + (label.empty() ? "unknown" : label) + "] " + errorName + ": " + message +
         " =====\n" + body + "\n===== END =====\n";
}

Json parseLlmWikiResponse(std::string_view reply, const std::string& label) {
  ExtractedJson extracted;
  try {
    extracted = extractLlmJson(reply);
  } catch (const core::CommandError& e) {
    // Extraction errors that are not WikiLlmErrors pass through unchanged and are not logged.
    if (!isWikiLlmError(e)) throw;
    logFailure(label, e, reply);
    throw wikiLlmError(std::string(e.what()) + "\nLLM raw response (first 500 chars):\n" + excerpt(reply));
  }
  Json parsed;
  try {
    parsed = parseJsonLenient(extracted.text);
  } catch (const JsonParseError& e) {
    const std::string message =
        "Failed to parse JSON from LLM response (source=" + extracted.source + "): " + e.what();
    logFailure(label, wikiLlmError(message), reply);
    // This excerpt quotes the extracted text, which can be the inside of a fenced block rather
    // than the whole reply.
    throw wikiLlmError(message + "\nExtracted JSON (first 500 chars):\n" + excerpt(extracted.text));
  }
  Validation checked = validateCompiledPage(parsed);
  if (!checked.ok()) {
    const auto error = wikiLlmError(schemaFailureMessage(checked.issues));
    logFailure(label, error, reply);
    throw error;
  }
  return std::move(checked.value);
}

}  // namespace tessaron::llm
