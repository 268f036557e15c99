/*
 * Turns a link target into a serialised http, https or mailto URL. resolveHttpOrMailto reads the
 * scheme with schemeOf and picks a route: mailto gets opaque percent-encoding, absolute http and
 * https go to parseWithAuthority, and relative references go there as https after the base host is
 * prefixed. parseWithAuthority splits off userinfo, host and port, then path, query and fragment
 * via splitTail. The host passes through percent-decoding, ICU UTS #46 conversion, a
 * forbidden-character check and IPv4 normalisation, and the path through dot-segment resolution.
 * Each part is encoded with its own EncodeSet.
 */
#include "app/content/url_parse.h"

#include <unicode/idna.h>
#include <unicode/bytestream.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/text/lower_case.h"

namespace tessaron::content::url {

namespace {

enum class EncodeSet { kOpaque, kFragment, kQuery, kOpaqueQuery, kPath, kUserinfo };

// Controls, DEL and every byte of a multi-byte UTF-8 sequence are encoded in every set, so "é" (C3
// A9) always becomes %C3%A9. Each set only adds printable characters on top of that.
bool inSet(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::kOpaque:
      return false;
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case EncodeSet::kOpaqueQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::kPath:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::kUserinfo:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
             c == '}' || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' ||
             c == ']' || c == '^' || c == '|';
  }
  return false;
}

// Appends to out using uppercase hex digits. A space becomes %20 in every set except kOpaque.
void encodeInto(std::string& out, std::string_view s, EncodeSet set) {
  static const char* kHex = "0123456789ABCDEF";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (inSet(c, set)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' not followed by two hex digits is copied literally, so "%zz" and a trailing "%4" pass
// through unchanged.
std::string percentDecodeBytes(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool isSlash(char c) { return c == '/' || c == '\\'; }

// IPv4 parsing of the URL rules: up to four dot-separated numbers (decimal, 0x hex or
// leading-zero octal), the last one filling the remaining bytes.
std::optional<std::optional<std::string>> parseIpv4(std::string_view host) {
  // An outer nullopt means the host is not an address and stays a domain. An empty inner optional
  // means it looks like an address but is invalid, which fails the whole host. Otherwise the
  // result holds the dotted-decimal form.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Only one trailing dot is dropped, so "1.2.3.4." has four parts. An empty middle part later
  // fails parseNum.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  auto parseNum = [](std::string_view p) -> std::optional<uint64_t> {
    if (p.empty()) return std::nullopt;
    int radix = 10;
    if (p.size() >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      radix = 16;
      p.remove_prefix(2);
    } else if (p.size() >= 2 && p[0] == '0') {
      // "010" is octal 8, while "0" alone stays decimal 0.
      radix = 8;
      p.remove_prefix(1);
    }
    uint64_t v = 0;
    for (char c : p) {
      const int d = hexValue(c);
      if (d < 0 || d >= radix) return std::nullopt;
      v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFFFULL) v = 0xFFFFFFFFFFULL;  // saturate: anything this big fails below
    }
    return v;
  };
  // The host is an IPv4 address only when its last part is numeric.
  const std::string_view last = parts.back();
  bool lastNumeric = !last.empty();
  for (char c : last) lastNumeric = lastNumeric && c >= '0' && c <= '9';
  // A last part like "com" makes the host a domain. A hex last part like "0x1" still counts as an
  // address.
  if (!lastNumeric && !parseNum(last)) return std::nullopt;  // not an address: a domain
  if (parts.size() > 4) return std::optional<std::string>{};
  std::vector<uint64_t> nums;
  for (auto p : parts) {
    auto n = parseNum(p);
    if (!n) return std::optional<std::string>{};
    nums.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < nums.size(); ++i) {
    if (nums[i] > 255) return std::optional<std::string>{};
  }
  const uint64_t limit = 1ULL << (8 * (5 - nums.size()));
  if (nums.back() >= limit) return std::optional<std::string>{};
  uint64_t ipv4 = nums.back();
  for (std::size_t i = 0; i + 1 < nums.size(); ++i) ipv4 += nums[i] << (8 * (3 - i));
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((ipv4 >> (8 * i)) & 0xFF);
    if (i > 0) out.push_back('.');
  }
  return std::optional<std::string>{out};
}

// This runs after percent-decoding and IDNA, so a '%' still present at that point, or a decoded
// space, rejects the host.
bool isForbiddenDomainChar(unsigned char c) {
  return c <= 0x20 || c == '#' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '@' ||
         c == '[' || c == '\\' || c == ']' || c == '^' || c == '|' || c == '%' || c == 0x7F;
}

std::optional<std::string> domainToAscii(const std::string& domain) {
  bool simple = true;
  for (char ch : domain) {
    if (static_cast<unsigned char>(ch) >= 0x80) simple = false;
  }
  std::string lower = text::asciiLower(domain);
  // ASCII names without an "xn--" label skip ICU and are only lower-cased. All others go through
  // UTS #46, so Unicode labels become punycode and existing punycode is validated.
  if (simple && lower.find("xn--") == std::string::npos) return lower;
  UErrorCode status = U_ZERO_ERROR;
  // One converter per thread, created on that thread's first non-simple call and reused
  // afterwards.
  thread_local std::unique_ptr<icu::IDNA> idna(icu::IDNA::createUTS46Instance(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
      status));
  if (!idna || U_FAILURE(status)) return std::nullopt;
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  icu::IDNAInfo info;
  status = U_ZERO_ERROR;
  idna->nameToASCII_UTF8(icu::StringPiece(domain.data(), static_cast<int32_t>(domain.size())), sink, info, status);
  // Length and hyphen rules are not enforced for URLs.
  const uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                           UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // Any IDNA error outside the ignored set, such as a bidi or joiner violation, rejects the host.
  if (U_FAILURE(status) || (info.getErrors() & ~ignored) != 0) return std::nullopt;
  return out;
}

std::optional<std::string> parseHost(std::string_view input) {
  if (input.empty()) return std::nullopt;
  if (input.front() == '[') {
    // Bracketed hosts are only checked for hex digits, colons and dots, with at least one colon,
    // then returned lower-cased inside the brackets. "[]" fails the size check.
    if (input.back() != ']' || input.size() < 3) return std::nullopt;
    std::string inner = text::asciiLower(input.substr(1, input.size() - 2));
    for (char c : inner) {
      if (!(hexValue(c) >= 0 || c == ':' || c == '.')) return std::nullopt;
    }
    if (inner.find(':') == std::string::npos) return std::nullopt;
    return "[" + inner + "]";
  }
  const std::string domain = percentDecodeBytes(input);
  auto ascii = domainToAscii(domain);
  if (!ascii || ascii->empty()) return std::nullopt;
  for (char c : *ascii) {
    if (isForbiddenDomainChar(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // IPv4 detection runs last, on the lower-cased ASCII form.
  auto ip = parseIpv4(*ascii);
  if (ip) {
    if (!*ip) return std::nullopt;
    return **ip;
  }
  return ascii;
}

// Percent-encoded dots count case-insensitively, so "%2E" and ".%2e" resolve like "." and "..".
bool isSingleDot(std::string_view seg) { return seg == "." || text::asciiLower(seg) == "%2e"; }

bool isDoubleDot(std::string_view seg) {
  const std::string l = text::asciiLower(seg);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Appends the path `input` (segments separated by "/" or "\") to `segments`, resolving
// dot segments.
void appendPath(std::vector<std::string>& segments, std::string_view input) {
  // Looping while start <= size yields a final segment even after a trailing separator, so "a/"
  // gives "a" and "". "a/b/../c" gives a and c. A trailing ".." or "." adds an empty segment so
  // the result still ends in '/'. Backslashes separate segments like slashes.
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = start;
    while (end < input.size() && !isSlash(input[end])) ++end;
    const std::string_view seg = input.substr(start, end - start);
    const bool last = end >= input.size();
    if (isDoubleDot(seg)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (isSingleDot(seg)) {
      if (last) segments.emplace_back();
    } else {
      std::string enc;
      encodeInto(enc, seg, EncodeSet::kPath);
      segments.push_back(std::move(enc));
    }
    if (last) break;
    start = end + 1;
  }
}

// Making query and fragment optional keeps "x?" (empty query) apart from "x" (no query).
struct Tail {
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

// The fragment is cut first, so a '?' after '#' stays in the fragment.
Tail splitTail(std::string_view rest) {
  Tail t;
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    t.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  const std::size_t q = rest.find('?');
  if (q != std::string_view::npos) {
    t.query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  t.path = rest;
  return t;
}

void appendQueryFragment(std::string& out, const Tail& t, EncodeSet querySet) {
  if (t.query) {
    out.push_back('?');
    encodeInto(out, *t.query, querySet);
  }
  if (t.fragment) {
    out.push_back('#');
    encodeInto(out, *t.fragment, EncodeSet::kFragment);
  }
}

// scheme + "://" + authority + path…, where `rest` starts right after the slashes.
std::optional<std::string> parseWithAuthority(const std::string& scheme, std::string_view rest) {
  // The authority ends at the first slash, backslash, '?' or '#'.
  std::size_t end = 0;
  while (end < rest.size() && !isSlash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
  std::string_view authority = rest.substr(0, end);
  const std::string_view after = rest.substr(end);

  std::string userinfo;
  // The last '@' splits credentials from the host, so an '@' in a password stays in creds and is
  // encoded as %40. An empty user and password drop the '@' entirely.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view creds = authority.substr(0, at);
    authority = authority.substr(at + 1);
    const std::size_t colon = creds.find(':');
    std::string user;
    std::string pass;
    encodeInto(user, creds.substr(0, colon), EncodeSet::kUserinfo);
    if (colon != std::string_view::npos) encodeInto(pass, creds.substr(colon + 1), EncodeSet::kUserinfo);
    if (!user.empty() || !pass.empty()) {
      userinfo = user;
      if (!pass.empty()) userinfo += ":" + pass;
      userinfo += "@";
    }
  }

  std::string_view hostPart = authority;
  std::string_view portPart;
  bool hasPort = false;
  // A port colon must come after any ']', so colons inside a bracketed address are not read as a
  // port.
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    hostPart = authority.substr(0, colon);
    portPart = authority.substr(colon + 1);
    hasPort = true;
  }
  auto host = parseHost(hostPart);
  if (!host) return std::nullopt;

  std::string port;
  // An empty port after ':' is dropped. The limit is checked at each digit, so long digit strings
  // fail before the value can overflow. Port 80 for http and 443 for https are omitted.
  if (hasPort && !portPart.empty()) {
    uint32_t value = 0;
    for (char c : portPart) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<uint32_t>(c - '0');
      if (value > 65535) return std::nullopt;
    }
    const bool isDefault = (scheme == "http" && value == 80) || (scheme == "https" && value == 443);
    if (!isDefault) port = ":" + std::to_string(value);
  }

  const Tail tail = splitTail(after);
  std::vector<std::string> segments;
  // A non-empty path starts with its separator, which substr(1) skips. A bare "/" gives one empty
  // segment and serialises as "/", just like an empty path.
  if (!tail.path.empty()) appendPath(segments, tail.path.substr(1));

  std::string out = scheme + "://" + userinfo + *host + port;
  if (segments.empty()) {
    out.push_back('/');
  } else {
    for (const auto& s : segments) {
      out.push_back('/');
      out += s;
    }
  }
  appendQueryFragment(out, tail, EncodeSet::kQuery);
  return out;
}

}  // namespace

std::string schemeOf(std::string_view input) {
  if (input.empty()) return {};
  const char c0 = input[0];
  if (!((c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z'))) return {};
  for (std::size_t i = 1; i < input.size(); ++i) {
    const char c = input[i];
    if (c == ':') return text::asciiLower(input.substr(0, i));
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.';
    if (!ok) return {};
  }
  return {};
}

std::optional<std::string> resolveHttpOrMailto(std::string_view input, std::string_view baseHost) {
  const std::string scheme = schemeOf(input);
  if (!scheme.empty()) {
    std::string_view rest = input.substr(scheme.size() + 1);
    // mailto is opaque: there is no host or path parsing, and only controls and non-ASCII bytes
    // are encoded in the address part.
    if (scheme == "mailto") {
      std::string out = "mailto:";
      const Tail t = splitTail(rest);
      encodeInto(out, t.path, EncodeSet::kOpaque);
      if (t.query) {
        out.push_back('?');
        encodeInto(out, *t.query, EncodeSet::kOpaqueQuery);
      }
      if (t.fragment) {
        out.push_back('#');
        encodeInto(out, *t.fragment, EncodeSet::kFragment);
      }
      return out;
    }
    if (scheme != "http" && scheme != "https") return std::nullopt;
    // "https:foo" is relative to an https base; any other special form skips its slashes.
    if (scheme == "https" && !(rest.size() >= 1 && isSlash(rest[0]))) {
      // "https:foo" continues below as the relative "foo" against the base. "http:foo" instead
      // takes "foo" as its host.
      input = rest;
    } else {
      while (!rest.empty() && isSlash(rest[0])) rest.remove_prefix(1);
      return parseWithAuthority(scheme, rest);
    }
  }
  // A relative reference against https://<baseHost>/.
  if (input.size() >= 2 && isSlash(input[0]) && isSlash(input[1])) {
    // A scheme-relative reference always takes https.
    std::string_view rest = input;
    while (!rest.empty() && isSlash(rest[0])) rest.remove_prefix(1);
    return parseWithAuthority("https", rest);
  }
  std::string path;
  if (input.empty() || input[0] == '?' || input[0] == '#') {
    path = "/";
  } else if (isSlash(input[0])) {
    path = "";
  } else {
    path = "/";
  }
  return parseWithAuthority("https", std::string(baseHost) + path + std::string(input));
}

}  // namespace tessaron::content::url
