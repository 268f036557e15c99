/*
 * Pulls one JSON object out of free text by trying candidates in a fixed order. stripThink removes
 * reasoning blocks, fenced takes the first code fence and lastObject the last balanced top-level
 * object. Each candidate goes to parseObject, which parses it as is and then after
 * escapeControlInStrings, and extractJsonObject returns the first one that yields an object.
 */
#include "json_extract.hpp"

namespace tessaron::service {
namespace {

// Removes every complete <think>…</think> pair, 8 being the length of the closing tag; an unclosed
// block stops the loop and stays in the text.
std::string stripThink(std::string s) {
  for (;;) {
    const auto open = s.find("<think>");
    if (open == std::string::npos) break;
    const auto close = s.find("</think>", open);
    if (close == std::string::npos) break;
    s.erase(open, close + 8 - open);
  }
  return s;
}

// Only the first fence is used; a json tag right after it is skipped, and the leftover newline is
// whitespace the parser accepts.
std::optional<std::string> fenced(const std::string& s) {
  const auto open = s.find("```");
  if (open == std::string::npos) return std::nullopt;
  auto start = open + 3;
  if (s.compare(start, 4, "json") == 0) start += 4;
  const auto close = s.find("```", start);
  if (close == std::string::npos) return std::nullopt;
  return s.substr(start, close - start);
}

// Finds a { outside string literals, then matches braces by depth, ignoring those inside strings.
// For a {"k":"}"} b {"n":1} it returns the second object; an unbalanced object ends the search
// with the last complete one kept.
std::optional<std::string> lastObject(const std::string& s) {
  std::optional<std::string> last;
  std::size_t pos = 0;
  while (pos < s.size()) {
    bool inString = false, escaped = false;
    std::size_t open = std::string::npos;
    for (std::size_t i = pos; i < s.size(); ++i) {
      const char c = s[i];
      if (inString) {
        if (escaped) escaped = false;
        else if (c == '\\') escaped = true;
        else if (c == '"') inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '{') {
        open = i;
        break;
      }
    }
    if (open == std::string::npos) break;
    int depth = 0;
    inString = escaped = false;
    std::size_t end = std::string::npos;
    for (std::size_t i = open; i < s.size(); ++i) {
      const char c = s[i];
      if (inString) {
        if (escaped) escaped = false;
        else if (c == '\\') escaped = true;
        else if (c == '"') inString = false;
        continue;
      }
      if (c == '"') inString = true;
      else if (c == '{') ++depth;
      else if (c == '}' && --depth == 0) {
        end = i;
        break;
      }
    }
    if (end == std::string::npos) break;
    last = s.substr(open, end - open + 1);
    pos = end + 1;
  }
  return last;
}

// Strict JSON rejects raw newlines, carriage returns and tabs inside strings; this rewrites them
// as escapes and copies everything else unchanged.
std::string escapeControlInStrings(const std::string& s) {
  std::string out;
  bool inString = false, escaped = false;
  for (char c : s) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      } else if (c == '\n') {
        out += "\\n";
        continue;
      } else if (c == '\r') {
        out += "\\r";
        continue;
      } else if (c == '\t') {
        out += "\\t";
        continue;
      }
    } else if (c == '"') {
      inString = true;
    }
    out.push_back(c);
  }
  return out;
}

std::optional<nlohmann::json> parseObject(const std::string& text) {
  for (const std::string& candidate : {text, escapeControlInStrings(text)}) {
    auto j = nlohmann::json::parse(candidate, nullptr, false);
    if (!j.is_discarded() && j.is_object()) return j;
  }
  return std::nullopt;
}

}  // namespace

std::optional<nlohmann::json> extractJsonObject(const std::string& reply) {
  const std::string stripped = stripThink(reply);
  if (auto f = fenced(stripped)) {
    if (auto j = parseObject(*f)) return j;
  }
  // The unstripped reply is searched last, so an object that appears only inside a reasoning block
  // is still found.
  for (const std::string* source : {&stripped, &reply}) {
    if (auto o = lastObject(*source)) {
      if (auto j = parseObject(*o)) return j;
    }
  }
  return std::nullopt;
}

}  // namespace tessaron::service
