#pragma once
#include "app/core/build_settings.h"

namespace tessaron::core {
// The version the host reports and the update check sends.
inline constexpr const char* kAppVersion = "1.8.2";
inline constexpr const char* kWindowTitle = "Tessaron · 桌面版";
// Names the per-user application folders (data, config, cache).
inline constexpr const char* kAppIdentifier = "app.tessaron.rizedov";

// Build settings (CMake cache variables of the same names).
// The service the application talks to when no other is named at start.
inline constexpr const char* kDefaultServiceUrl = TESSARON_SERVICE_URL;
// Where "帮助与反馈" sends mail.
inline constexpr const char* kSupportEmail = TESSARON_SUPPORT_EMAIL;
}  // namespace tessaron::core
