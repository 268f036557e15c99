#pragma once
// Plain-text forms of documents and HTML, used for search, previews, key points and
// prompts. Pure; never throw; safe to call concurrently.
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json.h"

namespace tessaron::content {

// One line: all text runs plus PDF texts (each surrounded by spaces), whitespace runs
// collapsed to one space, trimmed. This is a page's `content.text`.
std::string deltaToText(const Json& doc);

// One output line per non-empty document line (spaces/tabs collapsed, trimmed); PDF
// texts on lines of their own; other embeds count as a space.
std::string deltaToParagraphText(const Json& doc);

// Every tag replaced by a space, whitespace collapsed, trimmed. Entities are left as
// they are.
std::string extractText(std::string_view html);

// The first `count` non-empty lines (whitespace collapsed, trimmed, merge-marker lines
// skipped), each cut to `length` characters (code points).
std::vector<std::string> extractKeyPoints(const Json& doc, int count = 5, int length = 100);

// True for the merge-marker lines that key points skip.
bool isMergeMarkerLine(std::string_view line);

}  // namespace tessaron::content
