#pragma once
// Lower-casing. There are three kinds, because callers rely on different contracts:
//
// - toLowerSimple maps every code point to exactly one (the simple mappings), so a text
//   and its lower-cased form have their code points at the same positions: search
//   offsets rely on that. U+0130 becomes "i".
// - toLowerFull applies the full mappings of the generated tables (Unicode 14.0), so
//   U+0130 becomes "i" + U+0307; a capital sigma becomes final "ς" when a letter comes
//   before it and none after it. Slugs and slug similarity use it.
// - toLowerIcu is ICU's root-locale lower-casing, as the converters and link matching
//   have always used it: the mappings of the ICU release the build links, final sigma
//   decided by the Cased and Case_Ignorable properties ("中Σ" keeps "σ", where
//   toLowerFull gives "ς"), and a malformed sequence replaced by one U+FFFD for each
//   maximal part of it rather than one per byte.
//
// None depends on a locale.
#include <string>
#include <string_view>

namespace tessaron::text {

// The simple lower-case mapping of one code point.
char32_t simpleLower(char32_t c) noexcept;
// Every code point mapped by simpleLower; malformed bytes become U+FFFD.
std::string toLowerSimple(std::string_view utf8);

std::u32string toLowerFull(std::u32string_view text);

std::string toLowerIcu(std::string_view utf8);

// "A"–"Z" become "a"–"z"; every other byte stays.
std::string asciiLower(std::string_view s);
bool endsWithIgnoreAsciiCase(std::string_view s, std::string_view suffix);

}  // namespace tessaron::text
