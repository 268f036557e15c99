/*
 * Joins a base URL, a path and the non-empty query parameters into one address, percent-encoding
 * each name and value.
 */
#include "app/account/service_url.h"

#include "app/content/links.h"

namespace tessaron::account {

std::string buildServiceUrl(const std::string& base, const std::string& path,
                            const std::vector<std::pair<std::string, std::string>>& query) {
  std::string url = base;
  if (!url.empty() && url.back() == '/') url.pop_back();
  if (path.empty() || path.front() != '/') url += '/';
  url += path;
  // When the path already carries a query, the first added parameter starts with "&".
  char separator = path.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : query) {
    if (value.empty()) continue;
    url += separator;
    url += content::percentEncodeComponent(name) + "=" + content::percentEncodeComponent(value);
    separator = '&';
  }
  return url;
}

}  // namespace tessaron::account
