/*
 * Builds the file object: the schema version plus the given groups list.
 */
#include "app/store/group_views.h"

namespace tessaron::store {

Json GroupsFileView::make(const Json& groups) { return Json{{kSchemaVersionField, kSchemaVersion}, {kGroupsField, groups}}; }

}  // namespace tessaron::store
