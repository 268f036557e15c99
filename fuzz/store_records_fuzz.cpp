// Page, group and slug input from files written by other devices and programs: parsing,
// normalisation, previews, slugs, bigram similarity and the group forest must never crash
// on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/core/json.h"
#include "app/store/groups.h"
#include "app/store/library_files.h"
#include "app/store/lint.h"
#include "app/store/page_record.h"
#include "app/store/page_record_view.h"
#include "app/store/slugs.h"

// Every reader runs on the same bytes, and their results are discarded: only a crash or an
// escaping exception fails the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaron;
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)store::slugFromTitle(text);
  (void)store::slugSimilarity(text, text.substr(size / 2));
  if (auto parsed = store::parseFileText(text)) {
    // A fixed timestamp makes the migration repeat the same way for the same input.
    Json record = store::migratePageFileIfNeeded(*parsed, "2026-01-01T00:00:00.000Z");
    (void)store::repairLegacyText(record);
    (void)store::summaryPreview(record);
    (void)store::plainPreview(record);
    (void)store::buildPageSummary(record, "");
    (void)store::buildGraphPage(record, store::PageRecordView(record).outgoingRelations());
    (void)store::buildTrashItem(record, "");
    (void)store::toFileText(record);
    // Groups are read from the same parsed value, and entries that are not objects are dropped
    // before the forest is built.
    if (parsed->is_object() && parsed->contains("groups") && (*parsed)["groups"].is_array()) {
      Json groups = Json::array();
      for (const auto& g : (*parsed)["groups"])
        if (g.is_object()) groups.push_back(g);
      const Json forest = store::buildForest(groups);
      (void)store::attachPagesToForest(forest, Json::array());
      for (const auto& g : groups) {
        // Ids may be empty, missing or repeated; each one is still used for the depth, cycle and
        // descendant lookups.
        const std::string id = store::textField(g, "id");
        (void)store::groupDepth(groups, id);
        (void)store::wouldCreateCycle(groups, "new", id);
        (void)store::collectDescendantGroupIds(groups, id);
      }
    }
  }
  return 0;
}
