#pragma once
// Numbers as text, the way the page scripts write and read attribute values.
#include <string>
#include <string_view>

namespace tessaron::text {

// Integers (below 1e21) without a fraction, other values in their shortest round-trip
// form; "NaN", "Infinity", "-Infinity"; zero of either sign is "0".
std::string formatNumber(double v);

// Number("…") semantics: surrounding white space ignored, "" is 0, decimal literals,
// 0x hexadecimal, [+-]Infinity; anything else is NaN.
double parseNumber(std::string_view s);

}  // namespace tessaron::text
