#pragma once
// An independent check of rendered HTML against the renderer's fixed vocabulary, for
// tests, fuzzing and defensive assertions. Pure; safe to call concurrently.
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::content {

// Parses `html` as a fragment and lists every construct outside the fixed set: an
// element other than p, h1–h3, ul, ol, li, blockquote, pre, strong, em, u, s, code, a,
// img, div, span; an attribute not allowed on its element (so any on* or style); a class
// outside the ts-… set; an href other than http(s)://, mailto:, wikilink://, anchor://;
// an img src with a script or non-image data scheme; a comment. Empty when clean.
std::vector<std::string> findUnsafeHtml(std::string_view html);

}  // namespace tessaron::content
