/*
 * Reads a counter as an integer: 0 when missing or not a number, fractions truncated toward zero.
 */
#include "app/store/manifest_view.h"

namespace tessaron::store {

std::int64_t ManifestView::counter(const char* field) const {
  const Json* value = find(field);
  if (!value || !value->is_number()) return 0;
  return value->is_number_float() ? static_cast<std::int64_t>(value->get<double>()) : value->get<std::int64_t>();
}

}  // namespace tessaron::store
