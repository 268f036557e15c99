/*
 * Reads and writes the Delta document JSON. Lookups fall back to shared empty values, a splitter
 * turns operations into Lines, and validators check block attributes. Conversions move between
 * embed JSON and the PdfEmbed and VideoEmbed structs. Every reader tolerates wrong types by
 * skipping or defaulting, so malformed documents degrade to empty content instead of failing.
 */
#include "app/content/delta.h"

#include <cmath>

#include "app/text/lower_case.h"
#include "app/text/trim.h"

namespace tessaron::content {

namespace {

// A function-local static lets opsOf return a reference that outlives the call even when the
// document has no ops.
const Json& emptyArray() {
  static const Json kEmpty = Json::array();
  return kEmpty;
}

const Json& emptyObject() {
  static const Json kEmpty = Json::object();
  return kEmpty;
}

// Missing or non-object attributes read as the shared empty object, so callers can test empty()
// without type checks.
const Json& attributesOf(const Json& op) {
  auto it = op.find("attributes");
  if (it == op.end() || !it->is_object()) return emptyObject();
  return *it;
}

std::optional<double> numberField(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> stringField(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Whole numbers are stored as integers so records read back as they were written.
Json numberJson(double v) {
  // 9.0e15 stays below 2^53, the bound under which every whole double converts to long long
  // exactly. For example, 12.0 is stored as 12, while 12.5, NaN and 1e16 stay doubles.
  if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.0e15) return Json(static_cast<long long>(v));
  return Json(v);
}

bool boolField(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

Json emptyDocument() { return Json{{"ops", Json::array({Json{{"insert", "\n"}}})}}; }

const Json& opsOf(const Json& doc) {
  if (!doc.is_object()) return emptyArray();
  auto it = doc.find("ops");
  if (it == doc.end() || !it->is_array()) return emptyArray();
  return *it;
}

bool isBlankDocument(const Json& doc) {
  // An embed makes the document non-blank at once. A text operation counts only when it holds a
  // character other than a newline, or carries attributes, so a formatted empty line such as a
  // header newline is not blank.
  for (const Json& op : opsOf(doc)) {
    if (!op.is_object()) continue;
    auto ins = op.find("insert");
    if (ins == op.end()) continue;
    if (ins->is_object()) return false;
    if (!ins->is_string()) continue;
    const std::string& s = ins->get_ref<const std::string&>();
    if (s.find_first_not_of('\n') != std::string::npos) return false;
    if (!attributesOf(op).empty()) return false;
  }
  return true;
}

std::vector<Line> splitLines(const Json& doc) {
  std::vector<Line> lines;
  Line current;
  for (const Json& op : opsOf(doc)) {
    if (!op.is_object()) continue;
    auto ins = op.find("insert");
    if (ins == op.end()) continue;
    const Json& attrs = attributesOf(op);
    if (ins->is_object()) {
      Segment seg;
      seg.isEmbed = true;
      seg.embed = *ins;
      seg.attributes = attrs;
      current.segments.push_back(std::move(seg));
      continue;
    }
    if (!ins->is_string()) continue;
    const std::string& s = ins->get_ref<const std::string&>();
    std::size_t start = 0;
    // The `<=` lets the loop run once more after a trailing newline, with start equal to size.
    // find then returns npos, no empty segment is added, and the loop breaks.
    while (start <= s.size()) {
      const std::size_t nl = s.find('\n', start);
      const std::size_t end = nl == std::string::npos ? s.size() : nl;
      if (end > start) {
        Segment seg;
        seg.text = s.substr(start, end - start);
        seg.attributes = attrs;
        current.segments.push_back(std::move(seg));
      }
      if (nl == std::string::npos) break;
      // The operation holding the newline supplies the block attributes. For "ab\ncd" with
      // attributes A, "ab" ends its line with block attributes A. "cd" then starts the next line,
      // to be closed by a later newline or kept as a trailing unterminated line.
      current.blockAttributes = attrs;
      current.terminated = true;
      lines.push_back(std::move(current));
      current = Line{};
      start = nl + 1;
    }
  }
  if (!current.segments.empty()) lines.push_back(std::move(current));
  return lines;
}

int headerLevel(const Json& attributes) {
  if (!attributes.is_object()) return 0;
  auto it = attributes.find("header");
  if (it == attributes.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  // Compared as a double, so 2.0 counts as level 2, while 2.5 or 4 give 0.
  if (v == 1 || v == 2 || v == 3) return static_cast<int>(v);
  return 0;
}

std::string listKind(const Json& attributes) {
  if (!attributes.is_object()) return {};
  auto it = attributes.find("list");
  if (it == attributes.end() || !it->is_string()) return {};
  const std::string& v = it->get_ref<const std::string&>();
  return (v == "ordered" || v == "bullet") ? v : std::string();
}

bool isTrueAttribute(const Json& attributes, const char* name) {
  return attributes.is_object() && boolField(attributes, name);
}

std::optional<std::string> linkAttribute(const Json& attributes) {
  if (!attributes.is_object()) return std::nullopt;
  auto v = stringField(attributes, "link");
  if (!v || v->empty()) return std::nullopt;
  return v;
}

bool hasPdfSuffix(std::string_view path) { return text::endsWithIgnoreAsciiCase(text::trim(path), ".pdf"); }

bool hasVideoSuffix(std::string_view path) {
  const std::string t = text::trim(path);
  return text::endsWithIgnoreAsciiCase(t, ".mp4") || text::endsWithIgnoreAsciiCase(t, ".webm") ||
         text::endsWithIgnoreAsciiCase(t, ".mov");
}

bool isPdfEmbed(const Json& insert) { return pdfValueOf(insert).has_value(); }

std::optional<PdfEmbed> pdfValueOf(const Json& insert) {
  if (!insert.is_object()) return std::nullopt;
  // The older {"image": path} form is checked first and decides alone: a non-PDF image path yields
  // nullopt even if a `pdf` key is also present.
  if (auto img = stringField(insert, "image")) {
    if (!hasPdfSuffix(*img)) return std::nullopt;
    PdfEmbed pdf;
    pdf.path = *img;
    return pdf;
  }
  auto it = insert.find("pdf");
  if (it == insert.end() || !it->is_object()) return std::nullopt;
  const Json& v = *it;
  auto path = stringField(v, "path");
  if (!path || !hasPdfSuffix(*path)) return std::nullopt;
  PdfEmbed pdf;
  pdf.path = *path;
  pdf.pdfText = stringField(v, "pdfText");
  pdf.pdfPages = numberField(v, "pdfPages");
  pdf.pdfBytes = numberField(v, "pdfBytes");
  // Missing or non-boolean flags read as false.
  pdf.pdfScannable = boolField(v, "pdfScannable");
  pdf.pdfTruncated = boolField(v, "pdfTruncated");
  pdf.name = stringField(v, "name");
  return pdf;
}

bool isVideoEmbed(const Json& insert) { return videoValueOf(insert).has_value(); }

std::optional<VideoEmbed> videoValueOf(const Json& insert) {
  if (!insert.is_object()) return std::nullopt;
  auto it = insert.find("localVideo");
  if (it == insert.end() || !it->is_object()) return std::nullopt;
  const Json& v = *it;
  auto path = stringField(v, "path");
  if (!path || !hasVideoSuffix(*path)) return std::nullopt;
  VideoEmbed video;
  video.path = *path;
  video.videoBytes = numberField(v, "videoBytes");
  video.videoDurationSec = numberField(v, "videoDurationSec");
  video.name = stringField(v, "name");
  return video;
}

Json pdfEmbedToJson(const PdfEmbed& pdf) {
  Json v = Json::object();
  v["path"] = pdf.path;
  if (pdf.pdfText) v["pdfText"] = *pdf.pdfText;
  if (pdf.pdfPages) v["pdfPages"] = numberJson(*pdf.pdfPages);
  if (pdf.pdfBytes) v["pdfBytes"] = numberJson(*pdf.pdfBytes);
  // The two flags are always written, as an explicit false when unset, while absent optional
  // fields are left out.
  v["pdfScannable"] = pdf.pdfScannable;
  v["pdfTruncated"] = pdf.pdfTruncated;
  if (pdf.name) v["name"] = *pdf.name;
  return v;
}

Json videoEmbedToJson(const VideoEmbed& video) {
  Json v = Json::object();
  v["path"] = video.path;
  if (video.videoBytes) v["videoBytes"] = numberJson(*video.videoBytes);
  if (video.videoDurationSec) v["videoDurationSec"] = numberJson(*video.videoDurationSec);
  if (video.name) v["name"] = *video.name;
  return v;
}

// Unlike pdfValueOf, the nested `pdf.pdfText` wins over the top-level key, and neither form
// requires a .pdf path.
std::string embedPdfText(const Json& insert) {
  if (!insert.is_object()) return {};
  auto it = insert.find("pdf");
  if (it != insert.end() && it->is_object()) {
    if (auto t = stringField(*it, "pdfText")) return *t;
  }
  if (auto t = stringField(insert, "pdfText")) return *t;
  return {};
}

}  // namespace tessaron::content
