#pragma once
// `tessaron ingest`: the new-page pipeline from the command line, as the signed-in
// account. Stages go to standard error as they happen; the page's slug (or, with --json,
// the stored record and the model's decision) to standard output.
#include <iosfwd>
#include <string>

#include "app/api/runtime.h"

namespace tessaron::cli {

struct IngestVerbOptions {
  std::string source;  // a file path, or "-" for standard input
  std::string title;   // empty: the file name without its extension
  bool merge = false;  // follow a merge/append decision instead of creating a new page
  bool json = false;
};

// Exit codes: 0 done, 1 the ingest failed, 2 the command was used wrongly (no title,
// unreadable source).
int runIngestVerb(api::Runtime& runtime, const IngestVerbOptions& options, std::istream& in, std::ostream& out,
                  std::ostream& err);

// The material as HTML: HTML sources as they are; text as one paragraph per line.
std::string materialHtml(const std::string& text, bool isHtml);

}  // namespace tessaron::cli
