/*
 * Checks one rule for the UTF-8 helpers: each well-formed sequence decodes to its code point, and
 * every malformed byte decodes to its own replacement character. The table test runs each case
 * through the whole-string decoder, the counter, byte-by-byte stepping, the well-formedness check
 * and the sanitiser, and requires all of them to agree. The later tests cover encoder lengths,
 * code-point offsets and prefixes, and whether the well-formed shortcuts match the decoding
 * functions.
 */
#include "app/text/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tessaron::text {
namespace {

// The short alias lets each expected string show one replacement character per malformed byte.
constexpr char32_t R = kReplacementChar;

TEST(Utf8, DecoderReadsOneByteForEachMalformedByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string decoded;
  };
  // Every malformed case expects as many replacements as it has bytes. For example, the four-byte
  // case above U+10FFFF gives four, not one, so decoding must resume at the byte right after the
  // bad one.
  const Case cases[] = {
      {"empty", "", U""},
      {"ascii", "a", U"a"},
      {"two bytes", "\xC3\xA9", U"\u00E9"},
      {"three bytes", "\xE5\xAD\xA6", U"\u5B66"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"highest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"an encoded U+FFFD is a character", "\xEF\xBF\xBD", {R}},
      {"overlong two-byte form", "\xC0\xAF", {R, R}},
      {"overlong three-byte form", "\xE0\x80\xAF", {R, R, R}},
      {"surrogate", "\xED\xA0\x80", {R, R, R}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"lead byte that starts nothing", "\xF5\x80\x80\x80", {R, R, R, R}},
      {"cut-off sequence", "\xE4\xB8", {R, R}},
      {"cut-off sequence before ASCII", "\xE4\xB8" "a", {R, R, U'a'}},
      {"stray continuation bytes", "\x80\xBF", {R, R}},
      {"bytes never in UTF-8", "\xFF\xFE", {R, R}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeUtf8(c.bytes), c.decoded) << c.name;
    // The count must also charge one code point per malformed byte, or it would drift from the
    // decoded length.
    EXPECT_EQ(codePointCount(c.bytes), c.decoded.size()) << c.name;

    // The index form walks the same code points, and isDecodeError tells a malformed
    // byte from an encoded U+FFFD.
    std::u32string stepped;
    bool malformed = false;
    // nextCodePoint advances pos itself, and the loop ends once every byte is consumed; pos - at
    // is the number of bytes that one step took.
    for (std::size_t pos = 0; pos < c.bytes.size();) {
      const std::size_t at = pos;
      stepped.push_back(nextCodePoint(c.bytes, pos));
      // The step length is what separates the two cases: the encoded U+FFFD case consumes its
      // bytes in one step and must not mark the input malformed.
      malformed |= isDecodeError(stepped.back(), pos - at);
    }
    EXPECT_EQ(stepped, c.decoded) << c.name;
    EXPECT_EQ(isWellFormedUtf8(c.bytes), !malformed) << c.name;
    // Sanitising must equal re-encoding the decoded text, so each bad byte becomes one encoded
    // replacement character.
    EXPECT_EQ(sanitizeUtf8(c.bytes), encodeUtf8(c.decoded)) << c.name;
  }
}

TEST(Utf8, MalformedUtf8IsReplacedNotRejected) {
  const std::string bad[] = {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\x80"};
  for (const std::string& b : bad) {
    EXPECT_FALSE(isWellFormedUtf8(b));
    const std::string clean = sanitizeUtf8(b);
    EXPECT_TRUE(isWellFormedUtf8(clean));
    // Every byte of these inputs is malformed, so the cleaned text has exactly as many code points
    // as the input had bytes.
    EXPECT_EQ(codePointCount(clean), b.size());  // one U+FFFD per bad byte
  }
  // Text that already holds an encoded replacement character, plus multi-byte characters, still
  // counts as well-formed.
  EXPECT_TRUE(isWellFormedUtf8("\xEF\xBF\xBD ok 学习 𠀀"));
}

TEST(Utf8, EncoderRoundTripsEveryLengthBoundary) {
  // The values come in pairs: the last code point of one length and the first of the next
  // (0x7F/0x80, 0x7FF/0x800, 0xFFFF/0x10000). 0x10FFFF is the highest code point; lengths gives
  // the expected byte count for each.
  const char32_t boundaries[] = {0x00, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
  const std::size_t lengths[] = {1, 1, 2, 2, 3, 3, 3, 4, 4};
  for (std::size_t i = 0; i < std::size(boundaries); ++i) {
    std::string bytes;
    appendUtf8(bytes, boundaries[i]);
    EXPECT_EQ(bytes.size(), lengths[i]) << std::hex << static_cast<unsigned>(boundaries[i]);
    EXPECT_EQ(decodeUtf8(bytes), std::u32string(1, boundaries[i])) << std::hex << static_cast<unsigned>(boundaries[i]);
  }
}

TEST(Utf8, OffsetsCountCodePoints) {
  // a, 学 (3 bytes), 😀 (4 bytes), a stray byte, b.
  const std::string s = "a\xE5\xAD\xA6\xF0\x9F\x98\x80\x80" "b";
  // Index 2 maps to 4 because the second character takes three bytes. Index 4 maps to 9 because
  // the stray byte counts as one code point. Indices 5 and 6 both give 10, the string's size, so
  // indices past the end are clamped.
  const std::size_t offsets[] = {0, 1, 4, 8, 9, 10, 10};
  for (std::size_t i = 0; i < std::size(offsets); ++i) EXPECT_EQ(byteOffsetOfCodePoint(s, i), offsets[i]) << i;
  EXPECT_EQ(codePointCount(s), 5u);
  EXPECT_EQ(codePointPrefix(s, 3), "a\xE5\xAD\xA6\xF0\x9F\x98\x80");
  // A prefix of four code points includes the stray byte, because it counts as a code point of its
  // own.
  EXPECT_EQ(codePointPrefix(s, 4), "a\xE5\xAD\xA6\xF0\x9F\x98\x80\x80");
  EXPECT_EQ(codePointPrefix(s, 99), s);
}

TEST(Utf8, WellFormedShortcutsAgreeOnWellFormedText) {
  const std::string pieces[] = {"a", " ", "\xC3\xA9", "\xE5\xAD\xA6", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"};
  // The fixed seed makes every run build the same 500 strings.
  std::mt19937 rng(3);
  for (int round = 0; round < 500; ++round) {
    std::string s;
    // Each piece is exactly one code point, so count is also the string's code-point total.
    const std::size_t count = rng() % 40;
    for (std::size_t i = 0; i < count; ++i) s += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(codePointCountWellFormed(s), codePointCount(s)) << "round " << round;
    // The index goes one past the end so the shortcut's clamping is compared too.
    for (std::size_t index = 0; index <= count + 1; ++index)
      ASSERT_EQ(byteOffsetOfCodePointWellFormed(s, index), byteOffsetOfCodePoint(s, index)) << "round " << round;
  }
  // Only the decoding count sees the two malformed bytes of a cut-off sequence.
  EXPECT_EQ(codePointCount("\xE5\xAD"), 2u);
  // On malformed input the two counts differ, so the shortcut is only valid for text already known
  // to be well-formed.
  EXPECT_EQ(codePointCountWellFormed("\xE5\xAD"), 1u);
}

}  // namespace
}  // namespace tessaron::text
