/*
 * Builds one tombstone entry object from an id, a kind and a deletion time.
 */
#include "app/store/tombstone_views.h"

namespace tessaron::store {

Json TombstoneView::make(const std::string& id, const std::string& kind, const std::string& deletedAt) {
  return Json{{kId, id}, {kKind, kind}, {kDeletedAt, deletedAt}};
}

}  // namespace tessaron::store
