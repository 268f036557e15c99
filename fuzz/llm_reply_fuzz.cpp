// Model replies are outside input. On any bytes the reply parser returns or throws its
// own errors — never crashes — and what it returns holds: a parsed CompiledPage always
// validates again, and every error message can be written as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/core/command_error.h"
#include "app/core/log.h"
#include "app/llm/llm_json.h"
#include "app/llm/reply_schemas.h"
#include "app/llm/wiki_reply.h"

namespace {

// Unlike assert, this aborts in every build mode, so libFuzzer reports the input that broke a
// check.
void require(bool condition) {
  if (!condition) std::abort();
}

// Building the JSON string and dumping it throws on text that is not valid UTF-8; an exception
// that escapes the fuzz entry point is reported as a crash.
void requireWritable(const std::string& message) { (void)tessaron::Json(message).dump(); }

// A rejected value only needs a writable issue message; an accepted value must pass the same
// validator again.
void checkValidation(const tessaron::llm::Validation& v, tessaron::llm::Validation (*validate)(const tessaron::Json&)) {
  if (!v.ok()) {
    requireWritable(tessaron::llm::schemaFailureMessage(v.issues));
    return;
  }
  (void)v.value.dump();
  require(validate(v.value).ok());
}

}  // namespace

// Runs once before any input and drops every log message.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tessaron::core::setLogSink([](tessaron::core::LogLevel, const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaron;
  const std::string reply(reinterpret_cast<const char*>(data), size);

  try {
    // Any exception other than CommandError escapes and counts as a crash.
    const Json page = llm::parseLlmWikiResponse(reply, "fuzz");
    (void)page.dump();
    const llm::Validation again = llm::validateCompiledPage(page);
    require(again.ok());
    // Validation must hand the page back unchanged, so a parsed page is already in its validated
    // form.
    require(again.value == page);
  } catch (const core::CommandError& e) {
    require(e.name() == "WikiLlmError");
    requireWritable(e.what());
  }

  try {
    // Parse failures throw JsonParseError, which is caught and ignored below; otherwise each of
    // the three validators checks the same value.
    const Json value = llm::parseLlmJson(reply);
    checkValidation(llm::validateIngestDecision(value), llm::validateIngestDecision);
    checkValidation(llm::validateRelationAnalysis(value), llm::validateRelationAnalysis);
    checkValidation(llm::validateCompiledPage(value), llm::validateCompiledPage);
  } catch (const core::CommandError& e) {
    require(e.name() == "WikiLlmError");
  } catch (const llm::JsonParseError&) {
  }

  // A found object must be a substring of the reply that starts with '{' and ends with '}', so it
  // is at least "{}".
  if (auto object = llm::findLastJsonObject(reply)) {
    require(object->size() >= 2 && object->front() == '{' && object->back() == '}');
    require(reply.find(*object) != std::string::npos);
  }
  (void)llm::escapeStrayQuotes(llm::escapeControlCharsInStrings(reply));
  return 0;
}
