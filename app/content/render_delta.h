#pragma once
// Document → HTML. The output uses only a fixed tag set (p, h1–h3, ul, ol, li,
// blockquote, pre, strong, em, u, s, code, a, img, div, span) with escaped text, so
// together with htmlToDelta it is the system's HTML sanitiser. Pure; never throws;
// safe to call concurrently.
// Library images are written with their local-file address (media_address.h).
#include <string>

#include "app/core/json.h"

namespace tessaron::content {

// "" for an empty document.
std::string renderDelta(const Json& doc);

// renderDelta plus, for each PDF with non-blank text (numbered from 1), a marker
// paragraph p[data-llm-pdf] "[附件正文 N]" and a pre with the first 8000 characters of
// the escaped, trimmed text. For the language model's prompts.
std::string deltaToLlmHtml(const Json& doc);

}  // namespace tessaron::content
