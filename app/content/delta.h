#pragma once
// The Delta document model: a document is {"ops":[...]}, each operation inserting a
// text run or an embed object (exactly one key) with optional attributes.
//
// Line semantics: every "\n" ends a line; the block format of a line is carried by the
// attributes of the operation holding its terminating newline, the line's content is
// every run and inline embed since the previous newline. Both the editor form (content
// runs, then a lone "\n" carrying the block attributes) and the converter form (one
// operation holding text and newline) are accepted everywhere.
//
// Every function here is pure, never throws on malformed documents (a missing or
// non-array `ops`, non-object operations, odd attribute types are treated as empty or
// skipped) and is safe to call concurrently.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json.h"

namespace tessaron::content {

// {"ops":[{"insert":"\n"}]}: one empty line.
Json emptyDocument();

// The operations of a document; an empty array when `ops` is missing or not an array
// (or `doc` itself is not an object).
const Json& opsOf(const Json& doc);

// True when the document has no operations, or only newlines without attributes.
bool isBlankDocument(const Json& doc);

// One piece of a line: a text run without newlines, or an embed.
struct Segment {
  bool isEmbed = false;
  std::string text;    // the run's text (text segments)
  Json embed;          // the embed object, e.g. {"image":"media/…"} (embed segments)
  Json attributes;     // the operation's attributes (an object, possibly empty)
};

struct Line {
  std::vector<Segment> segments;
  Json blockAttributes = Json::object();  // attributes of the terminating newline
  bool terminated = false;                // false for a trailing line without "\n"
};

// Splits a document into lines. A trailing unterminated line is included only when
// it has segments. Text operations whose `insert` is neither a string nor an object are
// skipped.
std::vector<Line> splitLines(const Json& doc);

// --- attributes --------------------------------------------------------------------

// The header level 1–3 of a block attribute set, or 0 (other values are not headings).
int headerLevel(const Json& attributes);
// "ordered", "bullet" or "" (other values are not lists).
std::string listKind(const Json& attributes);
bool isTrueAttribute(const Json& attributes, const char* name);
// The `link` attribute when it is a non-empty string.
std::optional<std::string> linkAttribute(const Json& attributes);

// --- embeds --------------------------------------------------------------------------

// A PDF attachment. Numbers absent in the stored value are nullopt.
struct PdfEmbed {
  std::string path;
  std::optional<std::string> pdfText;
  std::optional<double> pdfPages;
  std::optional<double> pdfBytes;
  bool pdfScannable = false;
  bool pdfTruncated = false;
  std::optional<std::string> name;
};

// A video file stored in the library.
struct VideoEmbed {
  std::string path;
  std::optional<double> videoBytes;
  std::optional<double> videoDurationSec;
  std::optional<std::string> name;
};

// Path suffix tests, after trimming, case-insensitive: ".pdf"; ".mp4", ".webm", ".mov".
bool hasPdfSuffix(std::string_view path);
bool hasVideoSuffix(std::string_view path);

// `insert` is an operation's insert value. A PDF embed is {"pdf":{path…}} whose path has
// the PDF suffix, or the older form {"image":"….pdf"} (read as a PDF with only `path`).
bool isPdfEmbed(const Json& insert);
std::optional<PdfEmbed> pdfValueOf(const Json& insert);
// A local video embed is {"localVideo":{path…}} whose path has a video suffix.
bool isVideoEmbed(const Json& insert);
std::optional<VideoEmbed> videoValueOf(const Json& insert);

// The stored JSON forms of the values (numbers and optional strings only when set).
Json pdfEmbedToJson(const PdfEmbed& pdf);
Json videoEmbedToJson(const VideoEmbed& video);

// The PDF text an embed carries for the text forms: `pdf.pdfText`, or the older
// `pdfText` key directly on the embed object. The path is not examined. Empty when none.
std::string embedPdfText(const Json& insert);

}  // namespace tessaron::content
