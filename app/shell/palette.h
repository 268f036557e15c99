#pragma once
// The command palette's ranking: how well a typed query fits an action or a page title,
// and the order in which actions and page hits are listed.
#include <string>
#include <string_view>
#include <vector>

#include "app/store/search/search_index.h"

namespace tessaron::shell {

// q = query trimmed and lower-cased; empty → 1. t = text lower-cased: equal → 100,
// starts with q → 80, contains q → 60, the characters of q appear in t in order → 40,
// otherwise 0.
int paletteMatchScore(std::string_view query, std::string_view text);

struct PaletteAction {
  std::string id;
  std::string title;
  std::vector<std::string> keywords;
};

enum class PaletteMode { Pages, Commands };

struct PaletteItem {
  enum class Kind { Action, Page } kind = Kind::Action;
  int score = 0;
  const PaletteAction* action = nullptr;           // Kind::Action
  const store::SearchResult* page = nullptr;       // Kind::Page
};

// In commands mode first the actions scoring above 0 (their best score over title and
// keywords; higher first, the given order on ties), then in both modes the page hits by
// the score of their title (higher first, the given order on ties; hits scoring 0 stay,
// at the end). The items point into `actions` and `pages`.
std::vector<PaletteItem> rankPaletteItems(std::string_view query, PaletteMode mode,
                                          const std::vector<PaletteAction>& actions,
                                          const std::vector<store::SearchResult>& pages);

}  // namespace tessaron::shell
