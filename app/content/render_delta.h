#pragma once
// Document → HTML. The output uses only a fixed tag set (p, h1–h3, ul, ol, li,
// blockquote, pre, strong, em, u, s, code, a, img, div, span) with escaped text, so
// together with htmlToDelta it is the system's HTML sanitiser. Pure; never throws;
// safe to call concurrently.
#include <functional>
#include <string>

#include "app/core/json.h"

namespace tessaron::content {

struct RenderOptions {
  // The cached library root, used to turn "media/…" image values into loadable URLs.
  std::string libraryRoot;
  // Optional host conversion of an absolute local path to a URL (default file://).
  std::function<std::string(const std::string&)> localFileUrl;
};

// "" for an empty document.
std::string renderDelta(const Json& doc, const RenderOptions& options = {});

// renderDelta plus, for each PDF with non-blank text (numbered from 1), a marker
// paragraph p[data-llm-pdf] "[附件正文 N]" and a pre with the first 8000 characters of
// the escaped, trimmed text. For the language model's prompts.
std::string deltaToLlmHtml(const Json& doc, const RenderOptions& options = {});

}  // namespace tessaron::content
