// Queries and page texts reach the search index from outside (typed by the user, read
// from page files). Input: the first byte picks a limit, the rest splits at the first
// 0x00 into a page text and a query. Checks that nothing crashes and that the results
// keep their promises: every snippet range lies inside its snippet, ranges are sorted;
// the sidebar's sections of the same query are valid JSON text and list a page at most
// once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/store/search/library_search.h"
#include "app/store/search/search_index.h"
#include "app/store/search/search_snippet.h"
#include "app/text/utf8.h"
#include "app/store/search/search_tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t limit = data[0] % 8;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = rest.find('\0');
  const std::string_view text = rest.substr(0, cut);
  const std::string_view query = cut == std::string_view::npos ? rest : rest.substr(cut + 1);

  using namespace tessaron::store;
  (void)indexTokens(text);
  (void)queryTokens(query);

  SearchIndex index;
  index.upsert(IndexedDocument{"a", "a", std::string(query), {std::string(text)}, std::string(text)});
  index.upsert(IndexedDocument{"b", "b", std::string(text), {}, std::string(query) + " " + std::string(text)});
  for (const SearchResult& r : index.search(query, limit)) {
    if (!r.snippet) continue;
    const std::size_t length = tessaron::text::codePointCount(*r.snippet);
    std::size_t previous = 0;
    for (const auto& [start, end] : r.snippetRanges) {
      if (start > end || end > length || start < previous) std::abort();
      previous = start;
    }
  }
  const tessaron::Json groups = tessaron::Json::array({tessaron::Json{{"id", "g"}, {"name", tessaron::text::sanitizeUtf8(text)}}});
  const tessaron::Json sections = searchLibrarySections(index, groups, query);
  (void)sections.dump();  // throws on text that is not valid UTF-8
  const std::size_t listed = sections["titleHits"].size() + sections["tagHits"].size() + sections["bodyHits"].size();
  if (listed > 2) std::abort();
  index.remove("a");
  if (index.size() != 1) std::abort();
  return 0;
}
