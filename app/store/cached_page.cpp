#include "app/store/cached_page.h"

#include <simdjson.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "app/store/library_files.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"
#include "app/store/relation_views.h"
#include "app/text/lower_case.h"
#include "app/text/utf16.h"

namespace tessaron::store {
namespace {

// Fills the fields derived from the record; `text` is content.text ("" when absent).
// `summary`: the summary preview, or nullopt when it equals the plain preview.
// The text value of a field of `fields`, viewed in place; "" when absent or not text.
std::string_view textIn(const Json& fields, const char* field) {
  const auto it = fields.find(field);
  if (it == fields.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

// `view` lower-cased, kept in `own` only when that changes it.
std::string_view lowerOf(std::string_view view, std::string& own) {
  std::string lower = text::toLowerIcu(view);
  if (lower == view) return view;
  own = std::move(lower);
  return own;
}

void finish(CachedPage& page, const std::optional<std::string>& summary) {
  using namespace page_fields;
  page.parsed = true;
  const PageRecordView record(page.fields);
  page.id = textIn(page.fields, kId);
  page.slug = textIn(page.fields, kSlug);
  page.safeId = isSafePageId(page.id);
  page.idHash = std::hash<std::string_view>{}(page.id);
  page.slugHash = std::hash<std::string_view>{}(page.slug);
  page.deleted = record.isTrashed();
  page.updatedAt = textIn(page.fields, kUpdatedAt);
  page.title = textIn(page.fields, kTitle);
  page.createdAt = textIn(page.fields, kCreatedAt);
  page.groupId = textIn(page.fields, kGroupId);
  page.sourceUrl = textIn(page.fields, kSourceUrl);
  for (const auto& tag : record.tags())
    if (tag.is_string()) page.tags.push_back(tag.get<std::string>());
  page.titleLower = lowerOf(page.title, page.ownTitleLower);
  page.slugLower = lowerOf(page.slug, page.ownSlugLower);
  for (std::size_t i = 0; i < page.tags.size(); ++i) {
    std::string lower = text::toLowerIcu(page.tags[i]);
    if (!page.ownTagsLower && lower == page.tags[i]) continue;
    if (!page.ownTagsLower) page.ownTagsLower.emplace(page.tags.begin(), page.tags.begin() + static_cast<std::ptrdiff_t>(i));
    page.ownTagsLower->push_back(std::move(lower));
  }
  page.plainPreview = text::utf16Prefix(page.text, 200);
  if (summary && *summary != page.plainPreview) page.ownSummaryPreview = *summary;
  page.needsRewrite = record.schemaVersion() != kPageSchemaVersion || needsLegacyTextRepair(page.text);
}

// The general parser reads an integer "-0" as a signed zero integer, which the fast
// parser cannot tell from "0"; files holding one are left to the general parser. Dates
// and ids put a digit or letter before their "-0", a number value has ':', '[' or ','.
bool mayHoldNegativeZero(const std::string& text) {
  for (std::size_t at = text.find("-0"); at != std::string::npos; at = text.find("-0", at + 1)) {
    const char next = at + 2 < text.size() ? text[at + 2] : ' ';
    if ((next >= '0' && next <= '9') || next == '.' || next == 'e' || next == 'E') continue;
    std::size_t before = at;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\n' || text[before - 1] == '\r' || text[before - 1] == '\t'))
      --before;
    if (before == 0 || text[before - 1] == ':' || text[before - 1] == '[' || text[before - 1] == ',') return true;
  }
  return false;
}

// Converts as the general parser would build the value; false when unsure.
bool convert(simdjson::dom::element element, Json& out) {
  switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
      out = Json::object();
      // Exact room: grown by doubling, the member lists of every cached record would
      // hold a quarter to half of their capacity unused.
      const simdjson::dom::object object(element);
      out.get_ref<Json::object_t&>().reserve(object.size());
      for (const auto field : object) {
        // Assigning through [] keeps a repeated key where it first appeared with the
        // last value, as the general parser does.
        if (!convert(field.value, out[std::string(field.key)])) return false;
      }
      return true;
    }
    case simdjson::dom::element_type::ARRAY: {
      out = Json::array();
      const simdjson::dom::array array(element);
      out.get_ref<Json::array_t&>().reserve(array.size());
      for (const auto item : array) {
        Json value;
        if (!convert(item, value)) return false;
        out.push_back(std::move(value));
      }
      return true;
    }
    case simdjson::dom::element_type::INT64: {
      const std::int64_t v = std::int64_t(element);
      // Integers without a sign are stored unsigned by the general parser.
      if (v >= 0) out = static_cast<std::uint64_t>(v);
      else out = v;
      return true;
    }
    case simdjson::dom::element_type::UINT64:
      out = std::uint64_t(element);
      return true;
    case simdjson::dom::element_type::DOUBLE:
      out = double(element);
      return true;
    case simdjson::dom::element_type::STRING:
      out = std::string(std::string_view(element));
      return true;
    case simdjson::dom::element_type::BOOL:
      out = bool(element);
      return true;
    case simdjson::dom::element_type::NULL_VALUE:
      out = nullptr;
      return true;
  }
  return false;
}

// Null when the fast parser cannot decide; otherwise the finished page.
std::shared_ptr<CachedPage> parseFast(const std::string& fileName, const std::string& text) {
  if (mayHoldNegativeZero(text)) return nullptr;
  thread_local simdjson::dom::parser parser;
  // The parser reads a little past the end of its input; a reused buffer with that
  // room spares an allocation per file.
  thread_local std::string padded;
  padded.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  padded.assign(text);
  simdjson::dom::element root;
  if (parser.parse(padded.data(), padded.size(), false).get(root) != simdjson::SUCCESS) return nullptr;
  auto built = std::make_shared<CachedPage>();
  CachedPage& page = *built;
  page.fileName = fileName;
  if (root.type() != simdjson::dom::element_type::OBJECT) return built;
  page.fields = Json::object();
  const simdjson::dom::object record(root);
  std::size_t kept = 0;
  for (const auto field : record) kept += field.key != page_fields::kContent && field.key != page_fields::kOutgoingRelations;
  page.fields.get_ref<Json::object_t&>().reserve(kept);
  std::optional<simdjson::dom::element> content;
  bool relationsSeen = false;
  for (const auto field : record) {
    if (field.key == page_fields::kContent) {
      content = field.value;  // the last one wins, as in the general parser
      continue;
    }
    if (field.key == page_fields::kOutgoingRelations) {
      // A repeated key keeps the place it first had and its last value, as above.
      if (!relationsSeen) page.relationsPlace = page.fields.size();
      relationsSeen = true;
      page.packedRelations = simdjson::minify(field.value);
      continue;
    }
    if (!convert(field.value, page.fields[std::string(field.key)])) return nullptr;
  }
  if (content && content->type() == simdjson::dom::element_type::OBJECT) {
    // Within content, too, the last "text" counts.
    for (const auto field : simdjson::dom::object(*content)) {
      if (field.key != page_fields::kContentText) continue;
      if (field.value.type() == simdjson::dom::element_type::STRING) page.text = std::string(std::string_view(field.value));
      else page.text.clear();
    }
  }
  // Legacy merged text needs the body for its preview; rare enough for the slow path.
  if (page.text.find(kLegacyMergeComment) != std::string::npos) return nullptr;
  const bool merged = page.text.find(kMergeBeginMarker) != std::string::npos || page.text.find(kMergeEndMarker) != std::string::npos;
  finish(page, merged ? std::optional<std::string>(summaryPreviewOf(page.text, Json())) : std::nullopt);
  return built;
}

// Parses JSON text this file packed (always valid JSON).
Json unpack(const std::string& packed) {
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element root;
  Json value;
  if (parser.parse(packed).get(root) == simdjson::SUCCESS && convert(root, value)) return value;
  return Json::parse(packed);
}

}  // namespace

Json CachedPage::outgoingRelations() const {
  if (packedRelations.empty()) return Json::array();
  Json relations = unpack(packedRelations);
  return relations.is_array() ? std::move(relations) : Json::array();
}

void CachedPage::visitRelations(
    const std::function<void(std::size_t index, std::string_view targetId, std::string_view status)>& visit) const {
  if (packedRelations.empty()) return;
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(packedRelations).get(root) != simdjson::SUCCESS) {
    // Not expected for text this file packed; the general parser then decides.
    const Json relations = outgoingRelations();
    for (std::size_t i = 0; i < relations.size(); ++i) {
      const std::string target = textField(relations[i], relation_fields::kTargetId);
      visit(i, target, textField(relations[i], relation_fields::kStatus));
    }
    return;
  }
  if (root.type() != simdjson::dom::element_type::ARRAY) return;
  std::size_t index = 0;
  for (const auto item : simdjson::dom::array(root)) {
    std::string_view target, status;
    if (item.type() == simdjson::dom::element_type::OBJECT) {
      // A repeated key counts with its last value, as in the general parser.
      for (const auto field : simdjson::dom::object(item)) {
        const bool isText = field.value.type() == simdjson::dom::element_type::STRING;
        if (field.key == relation_fields::kTargetId) target = isText ? std::string_view(field.value) : std::string_view();
        else if (field.key == relation_fields::kStatus) status = isText ? std::string_view(field.value) : std::string_view();
      }
    }
    visit(index++, target, status);
  }
}

bool CachedPage::relationsMayMention(std::string_view needle) const {
  if (packedRelations.empty()) return false;
  // Packed text escapes only these; a text holding one may appear there in another form.
  for (const char c : needle)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return true;
  return packedRelations.find(needle) != std::string::npos;
}

Json CachedPage::lightRecord() const {
  if (packedRelations.empty() || !fields.is_object()) return fields;
  Json record = Json::object();
  auto& members = record.get_ref<Json::object_t&>();
  members.reserve(fields.size() + 1);
  std::size_t at = 0;
  for (const auto& member : fields.get_ref<const Json::object_t&>()) {
    if (at++ == relationsPlace) members.emplace_back(page_fields::kOutgoingRelations, unpack(packedRelations));
    members.push_back(member);
  }
  if (relationsPlace >= fields.size()) members.emplace_back(page_fields::kOutgoingRelations, unpack(packedRelations));
  return record;
}

std::shared_ptr<const CachedPage> parseCachedPageSlowly(const std::string& fileName, const std::optional<std::string>& text) {
  auto page = std::make_shared<CachedPage>();
  page->fileName = fileName;
  if (!text) return page;
  auto parsed = parseFileText(*text);
  if (!parsed || !parsed->is_object()) return page;
  const std::optional<std::string> summary = summaryPreview(*parsed);
  PageRecord record(*parsed);
  page->text = record.contentText();
  record.removeContent();
  auto& members = parsed->get_ref<Json::object_t&>();
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->first != page_fields::kOutgoingRelations) continue;
    page->relationsPlace = static_cast<std::size_t>(it - members.begin());
    page->packedRelations = it->second.dump();
    members.erase(it);
    break;
  }
  page->fields = std::move(*parsed);
  finish(*page, summary);
  return page;
}

std::shared_ptr<const CachedPage> parseCachedPage(const std::string& fileName, const std::optional<std::string>& text) {
  if (!text) return parseCachedPageSlowly(fileName, text);
  if (auto page = parseFast(fileName, *text)) return page;
  return parseCachedPageSlowly(fileName, text);
}

}  // namespace tessaron::store
