#pragma once

namespace tessaron::core {
// The version the host reports and the update check sends.
inline constexpr const char* kAppVersion = "1.8.2";
inline constexpr const char* kWindowTitle = "Tessaron · 桌面版";
// Names the per-user application folders (data, config, cache).
inline constexpr const char* kAppIdentifier = "app.tessaron.rizedov";
}  // namespace tessaron::core
