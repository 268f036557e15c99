/*
 * Accepts a credential-store key only if it equals one of kSecretBaseNames, or is such a name
 * followed by ":" and 1 to kMaxKeySuffix characters accepted by isSuffixChar.
 */
#include "app/keys/key_allow_list.h"

namespace tessaron::keys {

namespace {
bool isSuffixChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}
}  // namespace

bool isAllowedSecretKey(std::string_view key) {
  for (auto base : kSecretBaseNames)
    if (key == base) return true;
  for (auto base : kSecretBaseNames) {
    // Example: "byok-key:u1" passes with suffix "u1"; "byok-key:a.b" is refused at the dot.
    if (key.size() <= base.size() || key.substr(0, base.size()) != base || key[base.size()] != ':') continue;
    const auto suffix = key.substr(base.size() + 1);
    if (suffix.empty() || suffix.size() > kMaxKeySuffix) return false;
    for (char c : suffix)
      if (!isSuffixChar(c)) return false;
    return true;
  }
  return false;
}

}  // namespace tessaron::keys
