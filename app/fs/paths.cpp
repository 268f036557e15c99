/*
 * Helpers for '/'-separated path strings.
 */
#include "app/fs/file_system.h"

namespace tessaron::fs {

std::string parentDir(const std::string& path) {
  const auto pos = path.rfind('/');
  // A path with no slash or only a leading one is returned unchanged: "/a" stays "/a", while "a/b"
  // gives "a".
  if (pos == std::string::npos || pos == 0) return path;
  return path.substr(0, pos);
}

std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const bool aSlash = a.back() == '/';
  const bool bSlash = b.front() == '/';
  // Example: "a/" and "/b" join as "a/b", with one slash kept.
  if (aSlash && bSlash) return a + b.substr(1);
  if (aSlash || bSlash) return a + b;
  return a + "/" + b;
}

std::string withoutTrailingSlashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace tessaron::fs
