#pragma once
// The model's compiled page ({title, pageTypes, tags, relatedTopics, summary, body_html})
// as the page operations read it when they take a page's metadata from a model reply
// (create, update, restore). The one place in the store that spells its field names.
#include <optional>
#include <string>

#include "app/core/json.h"
#include "app/store/record_view.h"

namespace tessaron::store {

class CompiledPageView : public RecordView {
 public:
  explicit CompiledPageView(const Json& reply) : RecordView(reply) {}

  // Texts when they are texts.
  std::optional<std::string> title() const { return optionalText(kTitle); }
  std::optional<std::string> summary() const { return optionalText(kSummary); }
  // As stored, nullptr when absent (normalizeTypes sorts out the rest).
  const Json* pageTypesAsStored() const { return find(kPageTypes); }
  // Lists: empty when absent or not a list; the has… tests tell a stored list apart.
  const Json& tags() const { return list(kTags); }
  bool hasTagList() const { return isList(kTags); }
  const Json& relatedTopics() const { return list(kRelatedTopics); }
  bool hasRelatedTopicList() const { return isList(kRelatedTopics); }

 private:
  static constexpr const char* kTitle = "title";
  static constexpr const char* kPageTypes = "pageTypes";
  static constexpr const char* kTags = "tags";
  static constexpr const char* kRelatedTopics = "relatedTopics";
  static constexpr const char* kSummary = "summary";
};

}  // namespace tessaron::store
