/*
 * Checks formatNumber and parseNumber against tables of values and expected texts, covering the
 * special values, the switch to exponent form at 1e21, and strings that must parse to NaN.
 */
#include "app/text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaron::text {
namespace {

TEST(NumberText, FormatLikeTheScripts) {
  const double inf = std::numeric_limits<double>::infinity();
  // Negative zero prints as "0", and the 1e20 and 1e21 cases mark where whole numbers switch from
  // fixed digits to exponent form.
  const std::pair<double, const char*> cases[] = {
      {0, "0"},           {-0.0, "0"},       {42, "42"},         {-7, "-7"},
      {1.5, "1.5"},       {0.1, "0.1"},      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},    {inf, "Infinity"}, {-inf, "-Infinity"}, {std::nan(""), "NaN"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(formatNumber(value), text) << text;
}

TEST(NumberText, ParseLikeNumberOfAString) {
  const std::pair<const char*, double> cases[] = {
      {"", 0},          {"  \t", 0},     {" 12 ", 12},   {"\xE3\x80\x80" "3", 3},  // ideographic space
      {"-1.5", -1.5},   {"+.5", 0.5},    {"5.", 5},      {"1e3", 1000},
      {"0x1F", 31},     {"0XfF", 255},   {"Infinity", std::numeric_limits<double>::infinity()},
      {"-Infinity", -std::numeric_limits<double>::infinity()},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parseNumber(text), value) << text;
  // Lower-case "infinity", the literal "NaN" and inner white space ("1 2") fall outside the
  // accepted grammar, so each of them parses to NaN.
  const char* notNumbers[] = {"abc", "1px", ".", "1e", "0x", "0x1G", "--1", "infinity", "1 2", "NaN"};
  for (const char* text : notNumbers) EXPECT_TRUE(std::isnan(parseNumber(text))) << text;
}

}  // namespace
}  // namespace tessaron::text
