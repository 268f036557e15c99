#pragma once
// Link targets: page links (wikilink://), heading links (anchor://), the link filter
// applied to every rendered or imported href, and heading ids. Pure; never throws;
// safe to call concurrently.
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::content {

inline constexpr std::string_view kWikilinkPrefix = "wikilink://";
inline constexpr std::string_view kAnchorPrefix = "anchor://";
// Relative link targets resolve against this base; its host is under the reserved
// ".invalid" top-level domain, so such links can never reach a real server.
inline constexpr std::string_view kPlaceholderBase = "https://relative.tessaron.invalid/";

// "wikilink://" + target (no encoding: targets are slugs or already-encoded anchors).
std::string makeWikilinkUrl(std::string_view target);
// The text after "wikilink://" (not decoded); nullopt when the prefix is missing or
// nothing follows it.
std::optional<std::string> parseWikilinkUrl(std::string_view url);

// "anchor://" + percent-encoded heading text.
std::string makeAnchorUrl(std::string_view headingText);
// The percent-decoded text after "anchor://"; the raw remainder when decoding fails;
// nullopt when the prefix is missing or nothing follows it.
std::optional<std::string> parseAnchorUrl(std::string_view url);

// "ts-h-" + text trimmed, lower-cased, whitespace runs replaced by one space.
// Non-Latin letters are kept as they are.
std::string headingId(std::string_view text);

// The link filter. Returns a safe target or nullopt:
//  - whitespace and control characters (U+0000–U+001F, U+007F) are removed everywhere;
//  - "wikilink://" + non-empty remainder without ".." passes unchanged;
//  - "anchor://" + non-empty remainder passes unchanged;
//  - anything else is resolved as a URL against kPlaceholderBase and passes, normalised,
//    only with the scheme http, https or mailto (so a relative reference becomes an
//    https link on the placeholder host). Unparseable input yields nullopt.
// The result is a fixed point: sanitizeUrl(*sanitizeUrl(x)) == sanitizeUrl(x).
std::optional<std::string> sanitizeUrl(std::string_view url);

// Link targets typed into the editor: wikilink:// and anchor:// pass unchanged; other
// targets pass when their scheme is http, https, mailto, tel or sms, else "about:blank".
std::string editorLinkTarget(std::string_view url);

// encodeURIComponent / decodeURIComponent semantics over UTF-8. Decoding fails (nullopt)
// on a malformed escape or when the decoded bytes are not valid UTF-8.
std::string percentEncodeComponent(std::string_view text);
std::optional<std::string> percentDecodeComponent(std::string_view text);

}  // namespace tessaron::content
