#include "app/store/page_record.h"

#include "app/text/trim.h"
#include "app/text/utf16.h"

namespace tessaron::store {

namespace {
const Json& emptyList() {
  static const Json empty = Json::array();
  return empty;
}
}  // namespace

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
  if (!value.is_array() || value.empty()) return fallback;
  Json out = Json::array();
  for (const auto& v : value)
    if (v.is_string() && findType(v.get<std::string>())) out.push_back(v);
  return out.empty() ? fallback : out;
}

Json effectiveTypes(const Json& record) {
  const Json& types = listField(record, "pageTypes");
  if (types.empty()) return Json::array({"note"});
  return types;
}

Json typeDisplay(const std::string& type, bool primary) {
  const PageTypeInfo* info = findType(type);
  return Json{{"type", type},
              {"label", info ? info->label : type},
              {"colour", info ? info->colour : "neutral"},
              {"variant", primary ? "primary" : "secondary"}};
}

std::string textField(const Json& record, const char* field) {
  if (!record.is_object()) return {};
  auto it = record.find(field);
  if (it == record.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

const Json& listField(const Json& record, const char* field) {
  if (!record.is_object()) return emptyList();
  auto it = record.find(field);
  if (it == record.end() || !it->is_array()) return emptyList();
  return *it;
}

Json migratePageFileIfNeeded(const Json& object, const std::string& nowIso) {
  Json rec = object.is_object() ? object : Json::object();
  rec["schemaVersion"] = kPageSchemaVersion;
  for (const char* field : {"id", "slug", "title"})
    if (!rec.contains(field) || !rec[field].is_string()) rec[field] = "";
  for (const char* field : {"pageTypes", "tags", "related", "mergedFrom", "mergedInto", "outgoingRelations", "unresolvedRelations"})
    if (!rec.contains(field) || !rec[field].is_array()) rec[field] = Json::array();
  if (!rec.contains("content") || !rec["content"].is_object())
    rec["content"] = Json{{"delta", Json{{"ops", Json::array({Json{{"insert", "\n"}}})}}}, {"text", ""}};
  if (!rec.contains("groupId")) rec["groupId"] = nullptr;
  for (const char* field : {"createdAt", "updatedAt"})
    if (!rec.contains(field) || !rec[field].is_string()) rec[field] = nowIso;
  if (!rec.contains("version") || !rec["version"].is_number()) rec["version"] = 1;
  return rec;
}

std::string rebuildTextFromDelta(const Json& delta) {
  std::string out;
  const Json* ops = nullptr;
  if (delta.is_object() && delta.contains("ops") && delta["ops"].is_array()) ops = &delta["ops"];
  else if (delta.is_array()) ops = &delta;
  if (!ops) return {};
  for (const auto& op : *ops) {
    if (!op.is_object() || !op.contains("insert")) continue;
    const Json& insert = op["insert"];
    if (insert.is_string()) out += insert.get_ref<const std::string&>();
    else out += ' ';
  }
  return text::trimWellFormed(out);
}

namespace {
const std::string& contentText(const Json& record) {
  static const std::string empty;
  if (!record.is_object()) return empty;
  auto c = record.find("content");
  if (c == record.end() || !c->is_object()) return empty;
  auto t = c->find("text");
  if (t == c->end() || !t->is_string()) return empty;
  return t->get_ref<const std::string&>();
}
const Json& contentDelta(const Json& record) {
  static const Json null;
  auto c = record.find("content");
  if (c == record.end() || !c->is_object()) return null;
  auto d = c->find("delta");
  return d == c->end() ? null : *d;
}
}  // namespace

bool needsLegacyTextRepair(const std::string& text) {
  return text.find(kLegacyMergeComment) != std::string::npos && text.find(kMergeBeginMarker) == std::string::npos;
}

bool repairLegacyText(Json& record) {
  if (!needsLegacyTextRepair(contentText(record))) return false;
  std::string rebuilt = rebuildTextFromDelta(contentDelta(record));
  record["content"]["text"] = std::move(rebuilt);
  return true;
}

std::string summaryPreview(const Json& record) {
  if (!record.is_object()) return {};
  return summaryPreviewOf(contentText(record), contentDelta(record));
}

std::string summaryPreviewOf(const std::string& text, const Json& delta) {
  if (text.find(kLegacyMergeComment) != std::string::npos) return text::utf16Prefix(rebuildTextFromDelta(delta), 200);
  if (text.find(kMergeBeginMarker) == std::string::npos && text.find(kMergeEndMarker) == std::string::npos)
    return text::utf16Prefix(text, 200);
  std::string kept;
  bool first = true;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    if (line.find(kMergeBeginMarker) == std::string_view::npos && line.find(kMergeEndMarker) == std::string_view::npos) {
      if (!first) kept += '\n';
      kept += line;
      first = false;
    }
    pos = end + 1;
  }
  return text::utf16Prefix(kept, 200);
}

std::string plainPreview(const Json& record) { return text::utf16Prefix(contentText(record), 200); }

namespace {
Json fieldOr(const Json& record, const char* field, Json fallback) {
  auto it = record.find(field);
  if (it == record.end()) return fallback;
  return *it;
}
}  // namespace

Json buildPageSummary(const Json& record, const std::string& preview) {
  Json s;
  s["id"] = textField(record, "id");
  s["slug"] = textField(record, "slug");
  s["title"] = textField(record, "title");
  s["pageTypes"] = effectiveTypes(record);
  s["tags"] = listField(record, "tags");
  s["preview"] = preview;
  if (record.contains("summary")) s["summary"] = record["summary"];
  s["groupId"] = fieldOr(record, "groupId", nullptr);
  s["sourceUrl"] = fieldOr(record, "sourceUrl", nullptr);
  s["createdAt"] = fieldOr(record, "createdAt", "");
  s["updatedAt"] = fieldOr(record, "updatedAt", "");
  s["version"] = fieldOr(record, "version", 1);
  return s;
}

Json buildGraphPage(const Json& record) {
  Json g;
  g["id"] = textField(record, "id");
  g["slug"] = textField(record, "slug");
  g["title"] = textField(record, "title");
  g["pageTypes"] = listField(record, "pageTypes");
  g["tags"] = listField(record, "tags");
  g["groupId"] = fieldOr(record, "groupId", nullptr);
  g["deletedAt"] = nullptr;
  g["outgoingRelations"] = listField(record, "outgoingRelations");
  return g;
}

Json buildTrashItem(const Json& record, const std::string& preview) {
  Json t;
  t["id"] = textField(record, "id");
  t["slug"] = textField(record, "slug");
  t["title"] = textField(record, "title");
  t["pageTypes"] = record.contains("pageTypes") ? record["pageTypes"] : Json::array({"note"});
  t["tags"] = listField(record, "tags");
  t["preview"] = preview;
  t["groupId"] = fieldOr(record, "groupId", nullptr);
  t["sourceUrl"] = fieldOr(record, "sourceUrl", nullptr);
  t["createdAt"] = fieldOr(record, "createdAt", "");
  t["updatedAt"] = record.contains("deletedAt") ? record["deletedAt"] : fieldOr(record, "updatedAt", "");
  t["version"] = fieldOr(record, "version", 1);
  return t;
}

}  // namespace tessaron::store
