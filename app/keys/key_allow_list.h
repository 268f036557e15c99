#pragma once
// The only keys the interface may keep in the credential store: the four base names,
// or a base name, ":" and a suffix of 1 to 64 ASCII letters, digits or "-".
#include <array>
#include <string_view>

namespace tessaron::keys {

inline constexpr std::array<std::string_view, 4> kSecretBaseNames = {"backup-mk", "byok-key", "auth-access-token",
                                                                     "auth-refresh-token"};
inline constexpr std::size_t kMaxKeySuffix = 64;

bool isAllowedSecretKey(std::string_view key);

}  // namespace tessaron::keys
