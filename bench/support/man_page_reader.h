#pragma once
// Plain text out of a gzip-compressed groff manual page: formatting requests and escapes
// removed, split into sections at .SH, paragraphs at the paragraph requests.
#include <string>

#include "bench/support/corpus.h"

namespace tessaron::bench {

// Fills `doc.description` (the NAME line) and `doc.sections`; false for pages that only
// redirect (.so) or have no description or no text.
bool readManPage(const std::string& gzPath, CorpusDocument& doc);

}  // namespace tessaron::bench
