/*
 * Sends one HTTP request through a fresh libcurl easy handle and returns status, content type and
 * body. Timeouts, proxy bypass for loopback, allowed protocols, method, body and headers are set
 * on the handle. The reply body is collected through a size-capped callback. Any failure to
 * complete the exchange, including an oversized reply, becomes NetworkFailure, while every HTTP
 * status, 4xx and 5xx included, is returned as a response.
 */
#include "app/account/curl_http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "app/text/lower_case.h"

namespace tessaron::account {

namespace {

constexpr long kConnectTimeoutMs = 10000;
// Larger than anything the service sends (a sync base is at most 256 MB as Base64).
constexpr std::size_t kMaxReplyBytes = 512u * 1024 * 1024;

struct Sink {
  std::string body;
  bool tooLarge = false;
};

// libcurl's write callback. Returning a count other than the bytes offered aborts the transfer,
// and the flag lets send tell that case apart from other errors.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->body.size() + n > kMaxReplyBytes) {
    sink->tooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body.append(data, n);
  return n;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

CurlHttpClient::CurlHttpClient() {
  static std::once_flag once;
  // libcurl's global initialisation is not thread-safe, so it runs exactly once, on the first
  // construction.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResponse CurlHttpClient::send(const HttpRequest& request) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) throw NetworkFailure("the HTTP client could not be initialised");
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Stops libcurl from using signals, which it may otherwise do for timeouts, so requests can run
  // on any thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  if (request.timeout.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // A service on this machine is reached directly even when a proxy is configured.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");

  const std::string method = text::asciiLower(request.method);
  if (method == "get") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    // Any method other than GET is sent with POST body handling. Methods other than POST only
    // replace the verb, so a PUT or DELETE can still carry a body.
    if (method != "post") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // The size is set before the data so a body with zero bytes in it is sent whole. libcurl does
    // not copy it, so `request` must outlive curl_easy_perform.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
  }

  std::unique_ptr<curl_slist, ListDeleter> headers;
  auto add = [&headers](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next == nullptr) throw NetworkFailure("out of memory while building the request");
    (void)headers.release();
    headers.reset(next);
  };
  for (const auto& [name, value] : request.headers) add(name + ": " + value);
  add("Expect:");  // no 100-continue round trip before a body
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  Sink sink;
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    if (sink.tooLarge) throw NetworkFailure("the reply is larger than 512 MB");
    // libcurl's own detailed message is preferred, and the generic text for the code is used when
    // the buffer stayed empty.
    throw NetworkFailure(error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code)));
  }
  HttpResponse response;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  char* type = nullptr;
  // The content type is left empty when the reply had no such header.
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) response.contentType = type;
  response.body = std::move(sink.body);
  return response;
}

}  // namespace tessaron::account
