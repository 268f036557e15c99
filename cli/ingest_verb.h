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

// Acts as the account signed in on this machine, on its library (or on --library without
// sign-in), like the account verbs. Exit codes: 0 done (also when the model proposed a
// merge and a page of its own was created), 1 the ingest failed or nobody is signed in,
// 2 the command was used wrongly (no title, unreadable source). With --json the result,
// or {"ok": false, "error": …}, is printed to standard output.
int runIngestVerb(const api::RuntimeOptions& runtimeOptions, const IngestVerbOptions& options, std::istream& in,
                  std::ostream& out, std::ostream& err);

// The material as HTML: HTML sources as they are; text as one paragraph per line.
std::string materialHtml(const std::string& text, bool isHtml);

}  // namespace tessaron::cli
