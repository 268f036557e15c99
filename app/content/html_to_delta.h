#pragma once
// HTML (model replies, web pages, imports, pasted markup) → document. Parsed with a
// real HTML5 parser as a fragment; only the constructs of the document model survive
// (headings 1–3, lists, quotes, code blocks, inline formats, sanitised links, images,
// external video links, PDF and video cards); scripts, styles, attributes, classes and
// everything unknown are dropped. Pure; never throws; safe to call concurrently.
#include <string>
#include <string_view>

#include "app/core/json.h"

namespace tessaron::content {

struct HtmlToDeltaOptions {
  // When set, an img src starting with "file://" + libraryRoot + "/" is stored as the
  // library-relative remainder.
  std::string libraryRoot;
};

// {"ops":[]} for blank input or markup that yields nothing. A non-empty result always
// ends with a newline (appended to a final text run, or as its own operation after an
// embed).
Json htmlToDelta(std::string_view html, const HtmlToDeltaOptions& options = {});

}  // namespace tessaron::content
