#pragma once
// Update manifests read from a releases folder: one JSON file per release.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tessaron::service {

// −1, 0 or 1; the first three dot-separated parts compared as whole numbers
// (a part that is not a number counts as 0).
int compareVersions(const std::string& a, const std::string& b);

// True for a version of 1–4 dot-separated parts of digits and letters.
bool isVersionText(const std::string& v);

// The newest release above `currentVersion` that offers a download for
// `target`-`arch` (or a universal `url`), as the manifest the updater expects:
// version, notes, pub_date, and `platforms` or `url`+`signature`. nullopt: no update.
std::optional<nlohmann::json> findUpdate(const std::filesystem::path& releasesDir, const std::string& target,
                                         const std::string& arch, const std::string& currentVersion);

}  // namespace tessaron::service
