/*
 * Converts between doubles and the text form the page scripts use. formatNumber picks fixed digits
 * or the shortest round-trip form, and parseNumber trims, checks a restricted grammar and only
 * then hands the text to strtod.
 */
#include "app/text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/text/trim.h"

namespace tessaron::text {

std::string formatNumber(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == 0) return "0";
  // Whole values below 1e21 print with no fraction or exponent: 1e20 gives
  // "100000000000000000000", 21 characters, which fits in buf.
  if (std::trunc(v) == v && std::fabs(v) < 1e21) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
    return std::string(buf, res.ptr);
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

double parseNumber(std::string_view raw) {
  const std::string s = trim(raw);
  // Text that was only white space counts as 0, as "" does.
  if (s.empty()) return 0;
  std::string_view v = s;
  if (v == "Infinity" || v == "+Infinity") return std::numeric_limits<double>::infinity();
  if (v == "-Infinity") return -std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The size check sends a bare "0x" to the decimal grammar, where the 'x' makes it NaN; a sign
  // before "0x" also ends as NaN there.
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    double acc = 0;
    for (char c : v.substr(2)) {
      int d = 0;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return nan;
      acc = acc * 16 + d;
    }
    return acc;
  }
  // Only the decimal literal grammar: sign, digits, optional fraction and exponent.
  std::size_t i = 0;
  if (v[i] == '+' || v[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') { ++i; ++digits; }
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') { ++i; ++digits; }
  }
  if (digits == 0) return nan;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') { ++i; ++expDigits; }
    if (expDigits == 0) return nan;
  }
  // On its own, strtod would read "1px" as 1 and would accept "nan", "inf" or a signed hex form;
  // here it sees only a complete decimal literal.
  if (i != v.size()) return nan;
  return std::strtod(s.c_str(), nullptr);
}

}  // namespace tessaron::text
