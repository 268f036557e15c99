#include "app/content/links.h"

#include "app/content/url_parse.h"
#include "app/text/char_classes.h"
#include "app/text/collapse.h"
#include "app/text/lower_case.h"
#include "app/text/trim.h"
#include "app/text/utf8.h"

namespace tessaron::content {

namespace {

// The bytes encodeURIComponent leaves as they are: ASCII letters, digits and - _ . ! ~ * ' ( ).
// Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so it is always escaped.
bool isUnreservedComponentChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
}

// One hex digit in either case, or -1, which both decoders treat as a malformed escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whitespace of the converters and the control characters U+0000–U+001F, U+007F.
std::string removeWhitespaceAndControls(std::string_view s) {
  // Most targets are plain printable ASCII: nothing to remove, no decoding needed.
  bool plain = true;
  // Any space, control or non-ASCII byte sends the string to the code-point path below.
  for (char ch : s) {
    const auto u = static_cast<unsigned char>(ch);
    if (u <= 0x20 || u >= 0x7F) {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t at = pos;
    // Surviving code points are copied as their original bytes from `at` to `pos`, so nothing kept
    // is re-encoded.
    const char32_t c = text::nextCodePoint(s, pos);
    if (c < 0x20 || c == 0x7F || text::isWhiteSpace(c)) continue;
    out.append(s.substr(at, pos - at));
  }
  return out;
}

}  // namespace

std::string makeWikilinkUrl(std::string_view target) { return std::string(kWikilinkPrefix) + std::string(target); }

std::optional<std::string> parseWikilinkUrl(std::string_view url) {
  if (!url.starts_with(kWikilinkPrefix)) return std::nullopt;
  std::string_view rest = url.substr(kWikilinkPrefix.size());
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::string makeAnchorUrl(std::string_view headingText) {
  return std::string(kAnchorPrefix) + percentEncodeComponent(headingText);
}

std::optional<std::string> parseAnchorUrl(std::string_view url) {
  if (!url.starts_with(kAnchorPrefix)) return std::nullopt;
  std::string_view rest = url.substr(kAnchorPrefix.size());
  if (rest.empty()) return std::nullopt;
  // A remainder that does not decode strictly is returned raw rather than refused.
  if (auto decoded = percentDecodeComponent(rest)) return decoded;
  return std::string(rest);
}

std::string headingId(std::string_view text) {
  // Trim, then lower-case, then collapse whitespace runs; an empty text gives just "ts-h-".
  return "ts-h-" + text::collapseWhitespace(text::toLowerIcu(text::trim(text)));
}

namespace {
// Every valid "%XX" decoded, anything else kept as it is (never fails).
std::string percentDecodeLeniently(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // hi is read only when two characters follow the '%'. With a bad digit, lo stays -1 and the
    // '%' is copied as it is. Example: "a%2E." gives "a..", while "100%" stays "100%".
    const int hi = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int lo = hi >= 0 ? hexValue(text[i + 2]) : -1;
    if (lo < 0) {
      out.push_back(text[i]);
      continue;
    }
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}
}  // namespace

std::optional<std::string> sanitizeUrl(std::string_view url) {
  if (url.empty()) return std::nullopt;
  const std::string cleaned = removeWhitespaceAndControls(url);
  if (cleaned.empty()) return std::nullopt;
  if (cleaned.starts_with(kWikilinkPrefix)) {
    const std::string_view rest = std::string_view(cleaned).substr(kWikilinkPrefix.size());
    // This catches a literal ".."; the lenient decode below catches an encoded one.
    if (rest.empty() || rest.find("..") != std::string_view::npos) return std::nullopt;
    // "%2e%2e" is ".." to whoever decodes the target.
    if (percentDecodeLeniently(rest).find("..") != std::string::npos) return std::nullopt;
    return cleaned;
  }
  if (cleaned.starts_with(kAnchorPrefix)) {
    // An anchor with nothing after the prefix is refused; a non-empty remainder is neither decoded
    // nor checked.
    if (cleaned.size() == kAnchorPrefix.size()) return std::nullopt;
    return cleaned;
  }
  const std::string_view base = kPlaceholderBase;
  // The host of the placeholder base, between "https://" and the final "/".
  const std::string_view baseHost = base.substr(8, base.size() - 9);
  return url::resolveHttpOrMailto(cleaned, baseHost);
}

std::string editorLinkTarget(std::string_view url) {
  // The prefix test runs on the untrimmed input and the scheme test on a trimmed copy, but
  // whatever passes is returned untrimmed.
  if (url.starts_with(kWikilinkPrefix) || url.starts_with(kAnchorPrefix)) return std::string(url);
  const std::string trimmed = text::trim(url);
  const std::string scheme = url::schemeOf(trimmed);
  if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel" || scheme == "sms") {
    return std::string(url);
  }
  return "about:blank";
}

std::string percentEncodeComponent(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Invalid UTF-8 is encoded as U+FFFD so the result always decodes.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = text::nextCodePoint(text, pos);
    std::string bytes;
    if (text::isDecodeError(c, pos - at)) {
      bytes = "\xEF\xBF\xBD";
    } else {
      bytes = std::string(text.substr(at, pos - at));
    }
    for (char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      if (isUnreservedComponentChar(b)) {
        out.push_back(ch);
      } else {
        // Example: '/' (0x2F) becomes "%2F" and a space "%20".
        out.push_back('%');
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
      }
    }
  }
  return out;
}

std::optional<std::string> percentDecodeComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A '%' with fewer than two characters after it fails the whole decode. So "100%" yields
    // nullopt, and parseAnchorUrl falls back to the raw text.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexValue(text[i + 1]);
    const int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  // Escapes can produce any byte, so the decoded result is checked as a whole; "%E6%A0" decodes
  // but fails here.
  if (!text::isWellFormedUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace tessaron::content
