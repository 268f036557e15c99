#pragma once
// Resolution of a link target against a base, following the browser URL rules for the
// schemes links may keep (http, https, mailto). Used by the link filter only.
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::content::url {

// The scheme of `input` lower-cased ("" when it has none): ASCII letter, then letters,
// digits, "+", "-" or ".", then ":".
std::string schemeOf(std::string_view input);

// Resolves `input` (already free of whitespace and control characters) against the
// https base `baseHost` (path "/") and returns the serialised absolute URL when its
// scheme is http, https or mailto; nullopt for other schemes and for parse failures.
std::optional<std::string> resolveHttpOrMailto(std::string_view input, std::string_view baseHost);

}  // namespace tessaron::content::url
