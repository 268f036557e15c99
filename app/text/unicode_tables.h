#pragma once
// Case-mapping lookups of the generated tables (unicode_tables.cpp, written by
// tools/gen_unicode_tables.py, which also defines isLetter and isNumber of
// char_classes.h). The rules built on them are in lower_case.h.
#include <string_view>

namespace tessaron::text::ucd {

// The simple lower-case mapping of UnicodeData.txt: one code point; `c` itself when it
// has none.
char32_t simpleLowerMapping(char32_t c) noexcept;

// The unconditional full lower-case mapping of SpecialCasing.txt when it differs from
// the simple one (U+0130 to U+0069 U+0307); empty otherwise.
std::u32string_view specialLowerMapping(char32_t c) noexcept;

}  // namespace tessaron::text::ucd
