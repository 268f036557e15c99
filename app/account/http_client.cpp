/*
 * Header helpers that match names with ASCII case folding, as HTTP header names are
 * case-insensitive.
 */
#include "app/account/http_client.h"

#include "app/text/lower_case.h"

namespace tessaron::account {

std::string headerValue(const Headers& headers, const std::string& name) {
  const std::string wanted = text::asciiLower(name);
  for (const auto& [n, v] : headers)
    if (text::asciiLower(n) == wanted) return v;
  return {};
}

void setHeader(Headers& headers, const std::string& name, const std::string& value) {
  const std::string wanted = text::asciiLower(name);
  std::erase_if(headers, [&](const auto& h) { return text::asciiLower(h.first) == wanted; });
  // The new header goes to the end, spelled as given, after all earlier spellings are removed.
  headers.emplace_back(name, value);
}

}  // namespace tessaron::account
