/*
 * Adapts cpp-httplib routes to handlers that take an HttpRequest and write JSON. Router wraps each
 * handler in a lambda that builds the HttpRequest and calls runGuarded, which turns thrown
 * ApiError, JSON and standard exceptions into {"detail": …} replies through sendError and
 * sendJson. POST routes first enforce a byte limit while the body streams in, so handlers see only
 * bodies within it.
 */
#include "http_support.hpp"

#include <charconv>
#include <iostream>

#include "api_error.hpp"

namespace tessaron::service {

void sendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  // Replace invalid UTF-8 (e.g. from fetched pages) instead of throwing while writing.
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const std::string& detail) {
  sendJson(res, status, Json{{"detail", detail}});
}

// Parses without exceptions; a syntax error shows up as a discarded value and becomes 400.
Json parseJsonObject(const std::string& body) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded()) throw ApiError(400, "请求体不是有效的 JSON");
  if (!j.is_object()) throw ApiError(400, "请求体必须是 JSON 对象");
  return j;
}

namespace {
// A present null is treated like an absent key. maxBytes counts bytes of the string, not
// characters.
std::string stringField(const Json& j, const char* key, std::size_t maxBytes, bool required) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) {
    if (required) throw ApiError(422, std::string("缺少字段 ") + key);
    return {};
  }
  if (!it->is_string()) throw ApiError(422, std::string("字段 ") + key + " 必须是字符串");
  std::string v = it->get<std::string>();
  if (maxBytes != 0 && v.size() > maxBytes) throw ApiError(422, std::string("字段 ") + key + " 过长");
  return v;
}
}  // namespace

std::string requireString(const Json& j, const char* key, std::size_t maxBytes) {
  return stringField(j, key, maxBytes, true);
}

std::string optionalString(const Json& j, const char* key, std::size_t maxBytes) {
  return stringField(j, key, maxBytes, false);
}

std::string bearerToken(const httplib::Request& req) {
  const std::string h = req.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  // The prefix match is case-sensitive, and a header that is exactly "Bearer " yields an empty
  // token, just like a missing header.
  if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0) return {};
  return h.substr(prefix.size());
}

// Clauses run most specific first: ApiError keeps its own status, a nlohmann error raised while
// reading fields becomes 422, and any other standard exception is logged with the path and
// answered with 500.
void runGuarded(const Handler& handler, const HttpRequest& req, httplib::Response& res) {
  try {
    handler(req, res);
  } catch (const ApiError& e) {
    sendError(res, e.status(), e.detail());
  } catch (const Json::exception& e) {
    sendError(res, 422, std::string("请求字段无效: ") + e.what());
  } catch (const std::exception& e) {
    std::cerr << "tessaron-service: internal error on " << req.raw.path << ": " << e.what() << '\n';
    sendError(res, 500, "服务器内部错误");
  }
}

void Router::get(const std::string& pattern, Handler handler) {
  server_.Get(pattern, [h = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    // HttpRequest holds references, so GET and DELETE bodies point at a function-local static
    // empty string that outlives every request.
    static const std::string empty;
    runGuarded(h, HttpRequest{req, empty}, res);
  });
}

void Router::del(const std::string& pattern, Handler handler) {
  server_.Delete(pattern, [h = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    static const std::string empty;
    runGuarded(h, HttpRequest{req, empty}, res);
  });
}

void Router::post(const std::string& pattern, std::size_t maxBodyBytes, Handler handler) {
  server_.Post(pattern, [h = std::move(handler), maxBodyBytes](const httplib::Request& req, httplib::Response& res,
                                                               const httplib::ContentReader& reader) {
    // A declared length far beyond the limit is refused without reading it; smaller
    // excesses are drained so the reply reaches the client on a clean connection.
    const std::string declared = req.get_header_value("Content-Length");
    std::size_t length = 0;
    if (!declared.empty()) {
      // A malformed header leaves length at 0, so such a body is checked only by the streaming
      // limit below.
      std::from_chars(declared.data(), declared.data() + declared.size(), length);
    }
    // With a 1 MiB limit, a declared 20 MiB exceeds 17 MiB and is refused unread with the
    // connection closed; a declared 5 MiB is read and discarded below.
    if (length > maxBodyBytes + 16 * 1024 * 1024) {
      res.set_header("Connection", "close");
      sendError(res, 413, "请求体过大");
      return;
    }
    std::string body;
    bool tooLarge = false;
    // Returning true keeps httplib reading; once the limit is crossed, the flag makes every later
    // chunk be dropped too.
    reader([&](const char* data, std::size_t n) {
      if (tooLarge || body.size() + n > maxBodyBytes) {
        tooLarge = true;
        return true;  // keep draining, drop the bytes
      }
      body.append(data, n);
      return true;
    });
    if (tooLarge) {
      sendError(res, 413, "请求体过大");
      return;
    }
    runGuarded(h, HttpRequest{req, body}, res);
  });
}

}  // namespace tessaron::service
