/*
 * Checks outgoing URLs and addresses. libcurl's URL parser checks scheme, host and credentials and
 * fills in the default port. getaddrinfo turns a host into numeric addresses, and each address is
 * tested against fixed lists of non-public IPv4 and IPv6 ranges. The parse and address checks
 * report failure as nullopt or false; only the resolver throws ApiError.
 */
#include "url_guard.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "api_error.hpp"

namespace tessaron::service {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Returns an owned copy of one URL component and frees libcurl's buffer; a missing component or
// any error gives nullopt.
std::optional<std::string> part(CURLU* u, CURLUPart p) {
  char* v = nullptr;
  if (curl_url_get(u, p, &v, 0) != CURLUE_OK || !v) return std::nullopt;
  std::string s(v);
  curl_free(v);
  return s;
}

bool v4Public(const unsigned char* b, bool allowLoopback) {
  if (b[0] == 127) return allowLoopback;
  if (b[0] == 0 || b[0] == 10) return false;
  if (b[0] == 169 && b[1] == 254) return false;
  // The masks test ranges by prefix: b[1] & 0xF0 == 16 means 16 to 31, so 172.20.x.x is refused
  // and 172.32.x.x is not. Likewise, b[1] & 0xC0 == 64 below means 64 to 127.
  if (b[0] == 172 && (b[1] & 0xF0) == 16) return false;
  if (b[0] == 192 && b[1] == 168) return false;
  if (b[0] == 100 && (b[1] & 0xC0) == 64) return false;  // carrier-grade NAT
  if (b[0] == 192 && b[1] == 0 && (b[2] == 0 || b[2] == 2)) return false;
  if (b[0] == 198 && (b[1] == 18 || b[1] == 19)) return false;
  if (b[0] == 198 && b[1] == 51 && b[2] == 100) return false;
  if (b[0] == 203 && b[1] == 0 && b[2] == 113) return false;
  if (b[0] >= 224) return false;  // multicast, reserved, broadcast
  return true;
}

}  // namespace

std::optional<ParsedUrl> parseHttpUrl(const std::string& url) {
  if (url.size() > 4096) return std::nullopt;
  UrlHandle u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  ParsedUrl p;
  auto scheme = part(u.get(), CURLUPART_SCHEME);
  auto host = part(u.get(), CURLUPART_HOST);
  auto full = part(u.get(), CURLUPART_URL);
  if (!scheme || !host || !full || host->empty()) return std::nullopt;
  if (*scheme != "http" && *scheme != "https") return std::nullopt;
  if (part(u.get(), CURLUPART_USER)) return std::nullopt;  // credentials in URLs are refused
  p.scheme = *scheme;
  p.host = *host;
  // Example: the host "[::1]" becomes "::1", the bare form that inet_pton and getaddrinfo accept.
  if (p.host.size() > 2 && p.host.front() == '[' && p.host.back() == ']') p.host = p.host.substr(1, p.host.size() - 2);
  char* port = nullptr;
  // CURLU_DEFAULT_PORT fills in the scheme's default, 80 or 443, when the URL names no port; if
  // the call fails, port stays 0.
  if (curl_url_get(u.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port) {
    p.port = std::atoi(port);
    curl_free(port);
  }
  p.normalised = *full;
  return p;
}

std::optional<std::string> resolveUrl(const std::string& base, const std::string& reference) {
  UrlHandle u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // Setting a second URL on the same handle applies it relative to the first. So "../a" resolves
  // against base, while an absolute reference replaces it.
  if (curl_url_set(u.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return part(u.get(), CURLUPART_URL);
}

bool isPublicAddress(const std::string& addr, bool allowLoopback) {
  std::array<unsigned char, 16> b{};
  // Text that is neither numeric IPv4 nor numeric IPv6, such as a host name, is refused.
  if (inet_pton(AF_INET, addr.c_str(), b.data()) == 1) return v4Public(b.data(), allowLoopback);
  if (inet_pton(AF_INET6, addr.c_str(), b.data()) != 1) return false;
  static const std::array<unsigned char, 16> loop6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const std::array<unsigned char, 16> zero6{};
  if (b == loop6) return allowLoopback;
  if (b == zero6) return false;
  // IPv4-mapped (::ffff:a.b.c.d) and IPv4-compatible forms are judged as IPv4.
  const bool mapped = std::all_of(b.begin(), b.begin() + 10, [](unsigned char c) { return c == 0; }) &&
                      b[10] == 0xFF && b[11] == 0xFF;
  if (mapped) return v4Public(b.data() + 12, allowLoopback);
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;  // link-local
  // The 0xFE mask matches both fc00::/8 and fd00::/8.
  if ((b[0] & 0xFE) == 0xFC) return false;                  // unique local
  if (b[0] == 0xFF) return false;                           // multicast
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return false;  // documentation
  if (b[0] == 0x00) return false;  // other reserved low ranges (incl. IPv4-compatible)
  if (b[0] == 0x20 && b[1] == 0x02) return false;  // 6to4 can embed private IPv4
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B) return false;  // NAT64
  return true;
}

std::string resolvePermittedAddress(const std::string& host, int port, bool allowLoopback) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const std::string service = std::to_string(port);
  // AF_UNSPEC requests both IPv4 and IPv6 answers, and every one of them is examined below.
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res) {
    throw ApiError(400, "无法解析网址的主机名: " + host);
  }
  std::string chosen;
  bool refused = false;
  for (addrinfo* p = res; p; p = p->ai_next) {
    std::array<char, INET6_ADDRSTRLEN> buf{};
    // Copy out of the generic sockaddr instead of casting it (alignment is not promised).
    const char* ok = nullptr;
    if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in in{};
      std::memcpy(&in, p->ai_addr, sizeof in);
      ok = inet_ntop(AF_INET, &in.sin_addr, buf.data(), buf.size());
    } else if (p->ai_family == AF_INET6 && p->ai_addrlen >= sizeof(sockaddr_in6)) {
      sockaddr_in6 in6{};
      std::memcpy(&in6, p->ai_addr, sizeof in6);
      ok = inet_ntop(AF_INET6, &in6.sin6_addr, buf.data(), buf.size());
    }
    // Answers of other families, or with a too-short address length, are skipped rather than
    // refused.
    if (!ok) continue;
    const std::string addr(buf.data());
    // Answer order does not matter: a refused answer that comes after a public one still refuses
    // the host.
    if (!isPublicAddress(addr, allowLoopback)) refused = true;
    else if (chosen.empty()) chosen = addr;
  }
  // The list is freed before the possible throw below, so it never leaks.
  freeaddrinfo(res);
  if (refused || chosen.empty()) throw ApiError(403, "出于安全原因，不允许抓取内网、本机或保留地址: " + host);
  return chosen;
}

}  // namespace tessaron::service
