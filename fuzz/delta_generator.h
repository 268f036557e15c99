/*
 * Turns fuzzer bytes into a Json document shaped {"ops": [...]}. Each op inserts an embed, a
 * newline, a bare scalar or text, and may carry attributes. Every helper reads the same
 * FuzzedDataProvider, so the input bytes decide every choice. Once the bytes run out, the
 * provider's draws give their minimum, false or empty values, so generation still ends with
 * well-formed ops.
 */
#pragma once
// Builds a Delta document from fuzzer bytes: text runs drawn from markup-significant
// characters, every attribute with valid and invalid values, and every embed kind with
// hostile values, so the converters see the shapes real documents (and attackers) give.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "app/core/json.h"

namespace tessaron::fuzzing {

// Up to eight chunks, each either a fixed piece or a random string of at most eight bytes, so
// markup characters land next to arbitrary bytes.
inline std::string fuzzText(FuzzedDataProvider& in) {
  static const char* kPieces[] = {"\n", "a", " ", "<", ">", "&", "\"", "'", "`", "*", "_", "#", "[[", "]]", "-", "1.",
                                  "\t", "\r", "中", "　", "```", "\\", "|", "~", "javascript:", "<script>", "&amp;"};
  std::string s;
  const int n = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < n; ++i) {
    if (in.ConsumeBool()) {
      // The index runs from 0 to the array's element count minus one, taken from sizeof, so adding
      // a piece needs no other change.
      s += kPieces[in.ConsumeIntegralInRange<size_t>(0, sizeof kPieces / sizeof kPieces[0] - 1)];
    } else {
      s += in.ConsumeRandomLengthString(8);
    }
  }
  return s;
}

inline std::string fuzzUrl(FuzzedDataProvider& in) {
  static const char* kUrls[] = {"https://a.example/x", "javascript:alert(1)", "java\tscript:x", "wikilink://p",
                                "wikilink://../x", "anchor://%E6%A0%87", "anchor://%E6", "mailto:a@b", "data:text/html,x",
                                "data:image/png;base64,AA", "vbscript:x", "/rel", "media/a.png", "media/a.pdf",
                                "file:///lib/media/x.png", "http://[::1]/", "https://例子.测试/", ""};
  // About half the draws come from the fixed table of known URL forms; the rest are random strings
  // of up to 24 bytes.
  if (in.ConsumeBool()) return kUrls[in.ConsumeIntegralInRange<size_t>(0, sizeof kUrls / sizeof kUrls[0] - 1)];
  return in.ConsumeRandomLengthString(24);
}

// Six kinds of value: a bool, a small integer from -2 to 5, a URL string, null, any double and a
// one-element array. Any attribute can receive any of them.
inline Json fuzzValue(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return true;
    case 1: return in.ConsumeIntegralInRange(-2, 5);
    case 2: return fuzzUrl(in);
    case 3: return nullptr;
    case 4: return in.ConsumeFloatingPoint<double>();
    default: return Json::array({1});
  }
}

inline Json fuzzAttributes(FuzzedDataProvider& in) {
  static const char* kNames[] = {"bold", "italic", "underline", "strike", "code", "link", "header",
                                 "list", "blockquote", "code-block", "width", "height", "color"};
  Json attrs = Json::object();
  const int n = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < n; ++i) {
    const char* name = kNames[in.ConsumeIntegralInRange<size_t>(0, sizeof kNames / sizeof kNames[0] - 1)];
    Json value = fuzzValue(in);
    // list and header are sometimes overwritten with a valid value, so converters see both
    // accepted and rejected forms. A name drawn twice keeps its last value.
    if (std::string(name) == "list" && in.ConsumeBool()) value = in.ConsumeBool() ? "ordered" : "bullet";
    if (std::string(name) == "header" && in.ConsumeBool()) value = in.ConsumeIntegralInRange(1, 3);
    attrs[name] = value;
  }
  return attrs;
}

// Case 4 puts an image key and pdfText in one object, and the default case uses an unknown kind.
// Both shapes test how unexpected embeds are handled.
inline Json fuzzEmbed(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return Json{{"image", fuzzUrl(in)}};
    case 1: return Json{{"video", fuzzUrl(in)}};
    case 2: {
      // The path is either a plausible media path with random characters or any URL from fuzzUrl.
      Json v = Json{{"path", in.ConsumeBool() ? "media/" + in.ConsumeRandomLengthString(8) + ".pdf" : fuzzUrl(in)}};
      if (in.ConsumeBool()) v["pdfText"] = fuzzText(in);
      if (in.ConsumeBool()) v["pdfPages"] = fuzzValue(in);
      if (in.ConsumeBool()) v["pdfBytes"] = fuzzValue(in);
      if (in.ConsumeBool()) v["pdfScannable"] = fuzzValue(in);
      if (in.ConsumeBool()) v["name"] = fuzzText(in);
      return Json{{"pdf", v}};
    }
    case 3: {
      Json v = Json{{"path", in.ConsumeBool() ? "media/" + in.ConsumeRandomLengthString(8) + ".mp4" : fuzzUrl(in)}};
      if (in.ConsumeBool()) v["videoBytes"] = fuzzValue(in);
      if (in.ConsumeBool()) v["videoDurationSec"] = fuzzValue(in);
      if (in.ConsumeBool()) v["name"] = fuzzText(in);
      return Json{{"localVideo", v}};
    }
    case 4: return Json{{"image", fuzzValue(in)}, {"pdfText", fuzzText(in)}};
    default: return Json{{"unknown", fuzzValue(in)}};
  }
}

// A document, or, when the bytes start with '{', whatever JSON they parse to (the
// converters must accept any value without throwing).
inline Json fuzzDocument(const uint8_t* data, size_t size) {
  // A leading '{' is first tried as raw JSON, parsed without exceptions. If it fails, the same
  // bytes, '{' included, feed the generator below.
  if (size > 0 && data[0] == '{') {
    Json parsed = Json::parse(data, data + size, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  FuzzedDataProvider in(data, size);
  Json ops = Json::array();
  // The cap of 64 ops bounds the document's size, whatever the input length.
  while (in.remaining_bytes() > 0 && ops.size() < 64) {
    Json op = Json::object();
    // Cases 3 to 9 all give text, so plain text runs are 7 of the 10 choices.
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0: op["insert"] = fuzzEmbed(in); break;
      case 1: op["insert"] = "\n"; break;
      case 2: op["insert"] = fuzzValue(in); break;
      default: op["insert"] = fuzzText(in); break;
    }
    if (in.ConsumeBool()) op["attributes"] = fuzzAttributes(in);
    ops.push_back(std::move(op));
  }
  return Json{{"ops", std::move(ops)}};
}

}  // namespace tessaron::fuzzing
