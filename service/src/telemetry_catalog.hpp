#pragma once
// Names of the usage events the application may send; anything else is refused.

#include <string_view>

namespace tessaron::service {

bool isCatalogEvent(std::string_view name);

}  // namespace tessaron::service
