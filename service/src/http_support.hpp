#pragma once
// Glue between cpp-httplib and the handlers: JSON replies, `{"detail": …}` errors,
// per-endpoint body limits enforced while the body streams in, typed field access.

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaron::service {

using Json = nlohmann::json;

// What a handler sees: the request line and headers, and the body already limited.
struct HttpRequest {
  const httplib::Request& raw;
  const std::string& body;
  std::string param(const char* name) const { return raw.has_param(name) ? raw.get_param_value(name) : std::string(); }
  std::string pathMatch(std::size_t i) const { return i < raw.matches.size() ? std::string(raw.matches[i]) : std::string(); }
};

using Handler = std::function<void(const HttpRequest&, httplib::Response&)>;

void sendJson(httplib::Response& res, int status, const Json& body);
void sendError(httplib::Response& res, int status, const std::string& detail);

// Parses a JSON object body: 400 for malformed JSON or a non-object document.
Json parseJsonObject(const std::string& body);

// Field access with 422 on a missing or mistyped field. `maxBytes` 0 = no limit.
std::string requireString(const Json& j, const char* key, std::size_t maxBytes = 0);
std::string optionalString(const Json& j, const char* key, std::size_t maxBytes = 0);

// Bearer token of the Authorization header; empty when absent.
std::string bearerToken(const httplib::Request& req);

class Router {
 public:
  explicit Router(httplib::Server& server) : server_(server) {}
  void get(const std::string& pattern, Handler handler);
  // The body is refused with 413 as soon as it grows past `maxBodyBytes`.
  void post(const std::string& pattern, std::size_t maxBodyBytes, Handler handler);
  void del(const std::string& pattern, Handler handler);

 private:
  httplib::Server& server_;
};

// Turns any exception escaping a handler into the matching JSON error reply.
void runGuarded(const Handler& handler, const HttpRequest& req, httplib::Response& res);

}  // namespace tessaron::service
