#pragma once
// The HTTP seam under the service client: one request out, one answer back. The real
// back end is libcurl; tests put a scripted one in its place to produce answers a real
// service would rarely give (a 5xx, a malformed body, a 401 to a retry).
//
// Implementations are safe to call from several threads at once.
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessaron::account {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // 0 = no limit for the whole exchange (model calls may take minutes).
  std::chrono::milliseconds timeout{0};
};

struct HttpResponse {
  int status = 0;
  std::string contentType;
  std::string body;
};

// The service could not be reached at all: refused, name not resolved, timed out,
// connection dropped. what() names the cause in the back end's words.
class NetworkFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Any HTTP status is an answer; only a failure to exchange throws NetworkFailure.
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

// The value of a header by case-insensitive name, or empty.
std::string headerValue(const Headers& headers, const std::string& name);
// Sets a header, replacing every earlier one of the same (case-insensitive) name.
void setHeader(Headers& headers, const std::string& name, const std::string& value);

}  // namespace tessaron::account
