/*
 * Holds the page-type table and the rules built on it, the migration of stored page objects,
 * legacy merge-text repair, preview extraction, and the JSON shapes sent for lists, the graph and
 * the trash. Type lists are filtered against the table with a fallback, and a record with no types
 * counts as a note. Previews are at most 200 UTF-16 units and leave out merge marker lines.
 */
#include "app/store/page_record.h"

#include "app/store/page_record_view.h"
#include "app/text/trim.h"
#include "app/text/utf16.h"

namespace tessaron::store {

const std::vector<PageTypeInfo>& pageTypeTable() {
  static const std::vector<PageTypeInfo> table = {
      {"concept", "概念", "amber"},      {"entity", "实体", "neutral"},      {"comparison", "对比", "blue"},
      {"overview", "综述", "green"},     {"tutorial", "教程", "green"},      {"case-study", "案例", "blue"},
      {"analysis", "分析", "amber"},     {"regulation", "法规", "red"},      {"news", "新闻", "green"},
      {"methodology", "方法", "neutral"}, {"opinion", "观点", "red"},        {"note", "笔记", "neutral"},
      {"quote", "语录", "sand"},
  };
  return table;
}

namespace {
const PageTypeInfo* findType(const std::string& key) {
  for (const auto& info : pageTypeTable())
    if (key == info.key) return &info;
  return nullptr;
}
}  // namespace

Json normalizeTypes(const Json& value, const Json& fallback) {
  // For example, ["quote", "bogus", 3] gives ["quote"], while ["bogus"], [] or a non-array gives
  // the fallback.
  if (!value.is_array() || value.empty()) return fallback;
  Json out = Json::array();
  for (const auto& v : value)
    if (v.is_string() && findType(v.get<std::string>())) out.push_back(v);
  return out.empty() ? fallback : out;
}

Json effectiveTypes(const Json& record) {
  const Json& types = PageRecordView(record).pageTypes();
  // An empty stored list reads as ["note"]; any other list is returned as stored, without
  // filtering.
  if (types.empty()) return Json::array({"note"});
  return types;
}

Json typeDisplay(const std::string& type, bool primary) {
  // An unknown type still displays, with the type itself as label and "neutral" as colour.
  const PageTypeInfo* info = findType(type);
  return Json{{"type", type},
              {"label", info ? info->label : type},
              {"colour", info ? info->colour : "neutral"},
              {"variant", primary ? "primary" : "secondary"}};
}

Json migratePageFileIfNeeded(const Json& object, const std::string& nowIso) {
  // A non-object input becomes an empty object, which then gets the schema version and has missing
  // fields filled using nowIso.
  Json rec = object.is_object() ? object : Json::object();
  PageRecord page(rec);
  page.setSchemaVersion(kPageSchemaVersion);
  page.fillMissingFields(nowIso);
  return rec;
}

std::string rebuildTextFromDelta(const Json& delta) {
  std::string out;
  const Json* ops = nullptr;
  // Accepts either {ops: [...]} or a bare ops array; anything else rebuilds to an empty string.
  if (delta.is_object() && delta.contains("ops") && delta["ops"].is_array()) ops = &delta["ops"];
  else if (delta.is_array()) ops = &delta;
  if (!ops) return {};
  for (const auto& op : *ops) {
    if (!op.is_object() || !op.contains("insert")) continue;
    const Json& insert = op["insert"];
    // Each non-string insert adds one space, so the text on either side does not run together.
    if (insert.is_string()) out += insert.get_ref<const std::string&>();
    else out += ' ';
  }
  return text::trimWellFormed(out);
}

bool needsLegacyTextRepair(const std::string& text) {
  // Repair is needed only when the legacy comment is present and the begin marker absent, so text
  // already written with markers is left alone.
  return text.find(kLegacyMergeComment) != std::string::npos && text.find(kMergeBeginMarker) == std::string::npos;
}

bool repairLegacyText(Json& record) {
  PageRecord page(record);
  if (!needsLegacyTextRepair(page.contentText())) return false;
  page.setContentText(rebuildTextFromDelta(page.contentDelta()));
  return true;
}

std::string summaryPreview(const Json& record) {
  if (!record.is_object()) return {};
  const PageRecordView page(record);
  return summaryPreviewOf(page.contentText(), page.contentDelta());
}

std::string summaryPreviewOf(const std::string& text, const Json& delta) {
  // The legacy comment takes priority: such text is previewed from the delta, even when markers
  // are also present.
  if (text.find(kLegacyMergeComment) != std::string::npos) return text::utf16Prefix(rebuildTextFromDelta(delta), 200);
  if (text.find(kMergeBeginMarker) == std::string::npos && text.find(kMergeEndMarker) == std::string::npos)
    return text::utf16Prefix(text, 200);
  std::string kept;
  bool first = true;
  std::size_t pos = 0;
  // The bound `pos <= text.size()` also visits the empty line after a trailing newline; with a
  // marker line M, "a\nM\nb" previews as "a\nb".
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    if (line.find(kMergeBeginMarker) == std::string_view::npos && line.find(kMergeEndMarker) == std::string_view::npos) {
      // Newlines go only between kept lines, so a dropped line leaves no blank line behind.
      if (!first) kept += '\n';
      kept += line;
      first = false;
    }
    pos = end + 1;
  }
  return text::utf16Prefix(kept, 200);
}

std::string plainPreview(const Json& record) { return text::utf16Prefix(PageRecordView(record).contentText(), 200); }

Json buildPageSummary(const Json& record, const std::string& preview) {
  using namespace page_fields;
  const PageRecordView page(record);
  Json s = Json::object();
  // Exact room: a library's whole list is built of these.
  s.get_ref<Json::object_t&>().reserve(12);
  s[kId] = page.id();
  s[kSlug] = page.slug();
  s[kTitle] = page.title();
  // Summaries use effectiveTypes, so an empty stored list shows as ["note"], whereas
  // buildGraphPage sends the stored list as it is.
  s[kPageTypes] = effectiveTypes(record);
  s[kTags] = page.tags();
  s["preview"] = preview;
  if (const Json* summary = page.summaryAsStored()) s[kSummary] = *summary;
  s[kGroupId] = storedOr(page.groupIdAsStored(), nullptr);
  s[kSourceUrl] = storedOr(page.sourceUrlAsStored(), nullptr);
  s[kCreatedAt] = storedOr(page.createdAtAsStored(), "");
  s[kUpdatedAt] = storedOr(page.updatedAtAsStored(), "");
  s[kVersion] = storedOr(page.versionAsStored(), 1);
  return s;
}

Json buildGraphPage(const Json& record, Json outgoingRelations) {
  using namespace page_fields;
  const PageRecordView page(record);
  Json g;
  g[kId] = page.id();
  g[kSlug] = page.slug();
  g[kTitle] = page.title();
  g[kPageTypes] = page.pageTypes();
  g[kTags] = page.tags();
  g[kGroupId] = storedOr(page.groupIdAsStored(), nullptr);
  // Graph entries carry a null deletedAt whatever the record holds.
  g[kDeletedAt] = nullptr;
  g[kOutgoingRelations] = std::move(outgoingRelations);
  return g;
}

Json buildTrashItem(const Json& record, const std::string& preview) {
  using namespace page_fields;
  const PageRecordView page(record);
  Json t;
  t[kId] = page.id();
  t[kSlug] = page.slug();
  t[kTitle] = page.title();
  // Trash items take the stored pageTypes through storedOr with ["note"] as its fallback, rather
  // than through effectiveTypes.
  t[kPageTypes] = storedOr(page.pageTypesAsStored(), Json::array({"note"}));
  t[kTags] = page.tags();
  t["preview"] = preview;
  t[kGroupId] = storedOr(page.groupIdAsStored(), nullptr);
  t[kSourceUrl] = storedOr(page.sourceUrlAsStored(), nullptr);
  t[kCreatedAt] = storedOr(page.createdAtAsStored(), "");
  // A trash item's time is when it was deleted.
  t[kUpdatedAt] = page.deletedAtAsStored() ? *page.deletedAtAsStored() : storedOr(page.updatedAtAsStored(), "");
  t[kVersion] = storedOr(page.versionAsStored(), 1);
  return t;
}

}  // namespace tessaron::store
