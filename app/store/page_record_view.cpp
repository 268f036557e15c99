/*
 * Reads and writes a page record's content object in place. The three readers rely on
 * contentObject, which yields null unless both the record and its content are objects. When
 * nothing usable is found, they return function-local static empty values, so they can always hand
 * back a reference. fillMissingFields uses the same check to add an empty body only when content
 * is not an object.
 */
#include "app/store/page_record_view.h"

#include "app/content/delta.h"

namespace tessaron::store {

namespace {
const Json* contentObject(const PageRecordView& page) {
  const Json& record = page.json();
  if (!record.is_object()) return nullptr;
  auto it = record.find(page_fields::kContent);
  return it != record.end() && it->is_object() ? &*it : nullptr;
}
}  // namespace

const std::string& PageRecordView::contentText() const {
  static const std::string empty;
  const Json* content = contentObject(*this);
  if (!content) return empty;
  auto it = content->find(page_fields::kContentText);
  // The returned reference points into the record, so it stays valid only while content.text is
  // neither replaced nor erased.
  return it != content->end() && it->is_string() ? it->get_ref<const std::string&>() : empty;
}

const Json& PageRecordView::contentDelta() const {
  static const Json null;
  const Json* content = contentObject(*this);
  if (!content) return null;
  auto it = content->find(page_fields::kContentDelta);
  // Unlike contentText, the delta is returned whatever its type; only an absent delta yields null.
  return it == content->end() ? null : *it;
}

bool PageRecordView::hasContentText() const {
  const Json* content = contentObject(*this);
  return content && content->contains(page_fields::kContentText);
}

void PageRecord::setContent(Json delta, const std::string& text) {
  set(page_fields::kContent, Json{{page_fields::kContentDelta, std::move(delta)}, {page_fields::kContentText, text}});
}

void PageRecord::setContentText(const std::string& text) { record()[page_fields::kContent][page_fields::kContentText] = text; }

void PageRecord::fillMissingFields(const std::string& nowIso) {
  using namespace page_fields;
  for (const char* field : {kId, kSlug, kTitle})
    if (!isText(field)) set(field, "");
  for (const char* field : {kPageTypes, kTags, kRelated, kMergedFrom, kMergedInto, kOutgoingRelations, kUnresolvedRelations})
    if (!isList(field)) set(field, Json::array());
  // A content field that exists but is not an object is replaced wholesale by setContent, dropping
  // whatever was stored there.
  if (!contentObject(*this)) setContent(content::emptyDocument(), "");
  if (!has(kGroupId)) set(kGroupId, nullptr);
  for (const char* field : {kCreatedAt, kUpdatedAt})
    if (!isText(field)) set(field, nowIso);
  // The optional is tested for presence, not value, so any numeric version, even 0, is kept; only
  // a missing or non-numeric version becomes 1.
  if (!number(kVersion)) set(kVersion, 1);
}

}  // namespace tessaron::store
