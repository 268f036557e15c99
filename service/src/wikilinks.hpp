#pragma once
// Marks titles of existing pages as [[wikilinks]] in a parsed HTML document, the way
// the compile prompt asks a model to: the first occurrence of each title found in the
// text, longest titles first, and only in text — never inside tags or attributes,
// inside <a>, <code> or <pre>, or inside [[anchors]] already written.

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "page_titles.hpp"

namespace tessaron::service {

struct WikilinkPlan {
  // Byte ranges of each text node's text to wrap in [[ ]], in order.
  std::unordered_map<const GumboNode*, std::vector<std::pair<std::size_t, std::size_t>>> spans;
  // The pages linked, in the order their links appear.
  std::vector<KnownPage> linked;
};

// Plans at most `maxLinks` new links under `root`. A title equal to `ownTitle` (the
// page being compiled) or to an anchor already in the text is not linked again. Latin
// titles match whole words only ("Rust" not in "Trust"); matching is case-sensitive.
WikilinkPlan planWikilinks(const GumboNode* root, const TitleIndex& titles, std::string_view ownTitle,
                           std::size_t maxLinks);

// The escaped HTML of `text` with each range wrapped in [[ ]].
std::string renderLinkedText(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& spans);

// The anchors of the [[…]] links in a text, trimmed, without duplicates, in order.
std::vector<std::string> wikilinkAnchors(std::string_view text);

}  // namespace tessaron::service
