/*
 * Fetches one resource by following redirects itself. Each hop is parsed and address-checked with
 * the URL guard, then libcurl is forced to connect only to the checked address through a resolve
 * override. One deadline covers every hop, and the write callback enforces the byte cap on the
 * body it collects.
 */
#include "web_fetcher.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "api_error.hpp"
#include "url_guard.hpp"

namespace tessaron::service {
namespace {

// The loop allows the first request plus five redirects: it runs six times, and a sixth redirect
// falls through to the error after it.
constexpr int kMaxRedirects = 5;

struct Sink {
  std::string* body;
  std::size_t max;
  bool overflow = false;
};

std::size_t onData(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t len = size * n;
  // Example: with max 1000 and 900 bytes already held, a 200-byte chunk sets overflow. Returning
  // less than len makes libcurl fail the transfer, which fetch reports as 413.
  if (sink->body->size() + len > sink->max) {
    sink->overflow = true;
    return 0;  // aborts the transfer
  }
  sink->body->append(data, len);
  return len;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

WebFetcher::WebFetcher(FetchPolicy policy) : policy_(policy) {
  static std::once_flag once;
  // libcurl's global initialisation is not thread-safe, so it runs once per process however many
  // fetchers are built.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

FetchResult WebFetcher::fetch(const std::string& startUrl, std::size_t maxBytes, const std::string& accept,
                              const std::string& referer) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(policy_.timeoutSeconds);
  std::string url = startUrl;
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    const auto parsed = parseHttpUrl(url);
    if (!parsed) throw ApiError(400, "只支持 http 或 https 网址");
    const std::string addr = resolvePermittedAddress(parsed->host, parsed->port, policy_.allowLoopback);

    // Remaining time is recomputed per hop, so redirects share one budget instead of each getting
    // the full timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw ApiError(504, "抓取网页超时");

    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) throw ApiError(500, "无法初始化网络请求");
    // The pin has the form host:port:address, with IPv6 addresses bracketed. The resolve and
    // header lists must stay alive until perform returns, which their scope in this hop ensures.
    const std::string pin = parsed->host + ":" + std::to_string(parsed->port) + ":" +
                            (addr.find(':') != std::string::npos ? "[" + addr + "]" : addr);
    std::unique_ptr<curl_slist, ListDeleter> resolve(curl_slist_append(nullptr, pin.c_str()));
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, ("Accept: " + accept).c_str()));

    FetchResult result;
    Sink sink{&result.body, maxBytes};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, parsed->normalised.c_str());
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked hop by hop here
    curl_easy_setopt(c, CURLOPT_PROXY, "");            // a proxy would bypass the address pin
    // Stops libcurl from using signals for its timeouts, which matters in multi-threaded
    // processes.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(10000L, static_cast<long>(left.count())));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    // An empty string offers every encoding libcurl supports and decodes the reply, so onData
    // counts decoded bytes.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/5.0 (compatible; TessaronFetcher/1.0)");
    if (!referer.empty()) curl_easy_setopt(c, CURLOPT_REFERER, referer.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

    const CURLcode rc = curl_easy_perform(c);
    if (sink.overflow || rc == CURLE_FILESIZE_EXCEEDED) throw ApiError(413, "网页或图片超过大小上限");
    if (rc == CURLE_OPERATION_TIMEDOUT) throw ApiError(504, "抓取网页超时");
    if (rc != CURLE_OK) throw ApiError(502, std::string("无法获取网页: ") + curl_easy_strerror(rc));

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) {
      char* location = nullptr;
      // libcurl computes the absolute target without following it; the next hop re-parses and
      // re-checks that target.
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
      if (!location) throw ApiError(502, "目标网页的重定向缺少地址");
      url = location;
      continue;
    }
    if (status < 200 || status >= 300) throw ApiError(502, "目标网页返回 HTTP " + std::to_string(status));
    char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    result.contentType = type ? type : "";
    std::transform(result.contentType.begin(), result.contentType.end(), result.contentType.begin(),
                   [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); });
    // When redirects occurred, this is the normalised URL of the last hop, not startUrl.
    result.finalUrl = parsed->normalised;
    return result;
  }
  throw ApiError(502, "重定向次数过多(最多 5 次)");
}

}  // namespace tessaron::service
