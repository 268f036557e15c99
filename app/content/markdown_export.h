#pragma once
// Documents and pages as GitHub-flavoured Markdown files, and the file layout of a
// whole-library export. Pure; never throw; safe to call concurrently.
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json.h"

namespace tessaron::content {

// "" for an empty document; otherwise Markdown ending with one line break. Values from
// the document cannot break out of their construct: link and image destinations are
// percent-encoded where they would end the destination or the line.
std::string deltaToMarkdown(const Json& doc);

// The value in double quotes, backslashes doubled and double quotes escaped; line breaks
// and other control characters as YAML escapes ("\n", "\x01"…), so a value always stays
// on its own line.
std::string yamlQuote(std::string_view value);

// Front matter (title, tags, createdAt), a blank line, then deltaToMarkdown of
// page.content.delta. Missing fields are written as empty values.
std::string pageToMarkdownFile(const Json& page);

// A file or folder name: forbidden characters and controls → space, whitespace runs
// collapsed, trimmed, trailing dots/spaces removed, cut to 80 characters; "未命名" when
// nothing remains.
std::string safeFileName(std::string_view name);

struct PlannedExport {
  std::size_t pageIndex = 0;  // position in the input list
  std::string path;           // relative path with "/" separators, ending ".md"
};

// `pages` are page records (id, title, groupId); `groups` are {id, name, parentId}.
// Folders mirror the group tree (names unique per parent ignoring case, "-2", "-3"…);
// pages are taken in Chinese title order, file names unique per folder ignoring case.
// The result is in that processing order.
std::vector<PlannedExport> planMarkdownExportPaths(const Json& pages, const Json& groups);

}  // namespace tessaron::content
