/*
 * Turns a free-form model reply into parsed JSON. extractLlmJson drops complete <think>…</think>
 * blocks and trims the rest. It then takes the first ``` fenced block, else the last complete
 * top-level {…} object of the stripped text, else of the raw reply, and labels which route found
 * it. parseJsonLenient parses strictly under a nesting limit, and on failure retries after
 * escaping raw control characters inside strings, then after also escaping quotes that do not look
 * like string ends.
 */
#include "app/llm/llm_json.h"

#include "app/llm/llm_errors.h"
#include "app/text/trim.h"

namespace tessaron::llm {

namespace {

constexpr std::string_view kThinkOpen = "<think>";
constexpr std::string_view kThinkClose = "</think>";

// Each complete pair is cut out with its content. An opening tag with no later close stops the
// scan and the rest is kept as it is, so "a<think>x</think>b<think>y" becomes "ab<think>y".
std::string removeReasoningBlocks(std::string_view reply) {
  std::string out;
  out.reserve(reply.size());
  std::size_t pos = 0;
  while (pos < reply.size()) {
    const auto open = reply.find(kThinkOpen, pos);
    if (open == std::string_view::npos) break;
    const auto close = reply.find(kThinkClose, open + kThinkOpen.size());
    if (close == std::string_view::npos) break;
    out.append(reply.substr(pos, open - pos));
    pos = close + kThinkClose.size();
  }
  out.append(reply.substr(pos));
  return out;
}

bool isFenceSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The content of the first "```" [json] <space> … "```" block, trimmed.
std::optional<std::string> firstFencedBlock(std::string_view text) {
  constexpr std::string_view fence = "```";
  const auto open = text.find(fence);
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t start = open + fence.size();
  // "json" right after the fence is a language tag, unless it is really the start of a
  // closing fence too ("```json```" has the content "").
  if (text.substr(start, 4) == "json") start += 4;
  while (start < text.size() && isFenceSpace(text[start])) ++start;
  // A fence that never closes gives nullopt, and the caller moves on to searching for an object.
  const auto close = text.find(fence, start);
  if (close == std::string_view::npos) return std::nullopt;
  return text::trim(text.substr(start, close - start));
}

// Scans with the reply's string rule: a backslash escapes the next character, an
// unescaped quote toggles "inside a string".
struct StringTracker {
  bool inString = false;
  bool escaped = false;
  // Feeds one byte; true when it is structural (outside a string and not escaped).
  bool structural(char c) {
    if (escaped) {
      escaped = false;
      return false;
    }
    if (c == '\\') {
      escaped = true;
      return false;
    }
    if (c == '"') {
      inString = !inString;
      return false;
    }
    return !inString;
  }
};

class DepthLimitExceeded : public std::exception {};

std::string parserMessage(const std::exception& e) {
  std::string message = e.what();
  // "[json.exception.parse_error.101] parse error at …" reads better without the tag.
  if (!message.empty() && message.front() == '[') {
    const auto close = message.find("] ");
    if (close != std::string::npos) message = message.substr(close + 2);
  }
  return message;
}

Json parseStrict(std::string_view text) {
  // The parser reports each value's nesting depth; throwing aborts the parse, and returning true
  // keeps every element.
  const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t, Json&) {
    if (depth > kMaxJsonDepth) throw DepthLimitExceeded();
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), limitDepth);
  } catch (const DepthLimitExceeded&) {
    throw JsonParseError("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  } catch (const Json::exception& e) {
    throw JsonParseError(parserMessage(e));
  }
}

}  // namespace

// Takes objects one after another. A fresh tracker finds the next '{' outside strings, a second
// one counts braces outside strings until the depth returns to zero, and the scan resumes after
// that '}', so nested objects are never returned on their own. For 'x {"a":1} y {"b":"}"}' the
// brace inside "}" is ignored and {"b":"}"} is returned. If an object never closes, the last
// complete one before it is kept.
std::optional<std::string> findLastJsonObject(std::string_view text) {
  std::optional<std::string> last;
  std::size_t pos = 0;
  while (pos < text.size()) {
    StringTracker outer;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = pos; i < text.size(); ++i) {
      if (outer.structural(text[i]) && text[i] == '{') {
        start = i;
        break;
      }
    }
    if (start == std::string_view::npos) return last;
    StringTracker inner;
    long depth = 0;
    std::size_t end = std::string_view::npos;
    for (std::size_t j = start; j < text.size(); ++j) {
      const char c = text[j];
      if (!inner.structural(c)) continue;
      if (c == '{') ++depth;
      else if (c == '}' && --depth == 0) {
        end = j;
        break;
      }
    }
    if (end == std::string_view::npos) return last;
    last = std::string(text.substr(start, end - start + 1));
    pos = end + 1;
  }
  return last;
}

ExtractedJson extractLlmJson(std::string_view reply) {
  const std::string stripped = text::trim(removeReasoningBlocks(reply));
  // A fence wins even when objects follow it; the raw pass finds JSON that appears only inside a
  // reasoning block.
  if (auto fenced = firstFencedBlock(stripped)) return {std::move(*fenced), "fence"};
  if (auto object = findLastJsonObject(stripped)) return {std::move(*object), "thinkstripped"};
  if (auto object = findLastJsonObject(reply)) return {std::move(*object), "raw"};
  const bool cutOffReasoning =
      reply.find(kThinkOpen) != std::string_view::npos && reply.find(kThinkClose) == std::string_view::npos;
  if (cutOffReasoning)
    throw wikiLlmError(
        "No JSON object found in LLM response(响应疑似被 max_tokens 截断:think 块未闭合,未产出 JSON)");
  throw wikiLlmError("No JSON object found in LLM response");
}

std::string escapeControlCharsInStrings(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  StringTracker tracker;
  for (const char c : text) {
    // This is taken before the byte is fed, so the quote that opens a string and any byte right
    // after a backslash are passed on unchanged.
    const bool wasInString = tracker.inString && !tracker.escaped;
    tracker.structural(c);
    if (wasInString) {
      switch (c) {
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        default: break;
      }
    }
    out.push_back(c);
  }
  return out;
}

// Inside a string, a quote ends it only when the next non-blank byte is ',', '}', ']', ':' or the
// end of the text; any other quote is escaped. In {"t":"say "hi" now"} the quotes around hi are
// followed by h and by n, so the output is {"t":"say \"hi\" now"}.
std::string escapeStrayQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out.push_back(c);
      // An existing escape is copied as a pair, so its quote is never judged.
      if (i + 1 < text.size()) out.push_back(text[++i]);
      continue;
    }
    if (!inString || c != '"') {
      if (c == '"') inString = true;
      out.push_back(c);
      continue;
    }
    std::size_t next = i + 1;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\n' || text[next] == '\t' || text[next] == '\r'))
      ++next;
    const bool closes = next == text.size() || text[next] == ',' || text[next] == '}' || text[next] == ']' ||
                        text[next] == ':';
    if (closes) {
      inString = false;
      out.push_back(c);
    } else {
      out += "\\\"";
    }
  }
  return out;
}

Json parseJsonLenient(std::string_view text) {
  try {
    return parseStrict(text);
  } catch (const JsonParseError&) {
  }
  const std::string controlEscaped = escapeControlCharsInStrings(text);
  try {
    return parseStrict(controlEscaped);
  } catch (const JsonParseError&) {
  }
  // The third attempt starts from the control-escaped text, so both repairs apply together, and
  // its error is the one the caller sees.
  return parseStrict(escapeStrayQuotes(controlEscaped));
}

Json parseLlmJson(std::string_view reply) { return parseJsonLenient(extractLlmJson(reply).text); }

}  // namespace tessaron::llm
