#pragma once
// Plain text out of one HTML page of a manual: the <title> as description, sections at
// h1–h4, one paragraph per block (p, li, dd, dt, pre, td, blockquote without nested
// blocks); navigation bars, scripts and styles are skipped.
#include <string>

#include "bench/support/corpus.h"

namespace tessaron::bench {

// False when the page has no title or no text.
bool readHtmlManualPage(const std::string& path, CorpusDocument& doc);

}  // namespace tessaron::bench
