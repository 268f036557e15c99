#pragma once
// Outgoing HTTP GET for URL import: http/https only, every hop's address checked
// and pinned (so DNS cannot change between the check and the connection), at most
// five redirects, byte and time limits, no proxies.

#include <cstddef>
#include <string>

namespace tessaron::service {

struct FetchPolicy {
  bool allowLoopback = false;
  long timeoutSeconds = 20;
};

struct FetchResult {
  std::string finalUrl;
  std::string contentType;  // lower-cased, parameters included
  std::string body;
};

class WebFetcher {
 public:
  explicit WebFetcher(FetchPolicy policy);
  // Throws ApiError: 400 bad address, 403 refused address, 413 too large,
  // 502 remote error or too many redirects, 504 timeout.
  FetchResult fetch(const std::string& url, std::size_t maxBytes, const std::string& accept,
                    const std::string& referer = {}) const;

 private:
  FetchPolicy policy_;
};

}  // namespace tessaron::service
