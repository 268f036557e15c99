#pragma once
// Bounds element nesting before HTML reaches the parser. The parser's cost grows with
// the square of the nesting depth (50 KB of "<div>" takes many seconds), so start tags
// that would open elements deeper than the limit are turned into text ("&lt;…").
// The scan is deliberately approximate: it can only remove markup, never add any, so a
// misjudged construct costs fidelity, not safety. Pure; safe to call concurrently.
#include <cstddef>
#include <string>
#include <string_view>

namespace tessaron::content {

// Browsers stop nesting at a similar depth.
inline constexpr std::size_t kMaxHtmlNesting = 512;

// `html` unchanged when no start tag exceeds `maxDepth`; otherwise a copy with the
// excess start tags' "<" written as "&lt;".
std::string limitHtmlNesting(std::string_view html, std::size_t maxDepth = kMaxHtmlNesting);

}  // namespace tessaron::content
