#include "app/fs/file_scope.h"

#include <algorithm>
#include <cstdlib>

#include "app/core/command_error.h"
#include "app/core/version.h"

namespace tessaron::fs {

namespace fsys = std::filesystem;

namespace {

// Resolves what exists (symbolic links included) and normalises the rest lexically, so
// "root/../etc" and a link pointing out of a root are judged by where they really lead.
fsys::path resolved(const fsys::path& p) {
  std::error_code ec;
  auto out = fsys::weakly_canonical(p, ec);
  if (ec) out = p.lexically_normal();
  // Drop a trailing separator so "/a/b/" and "/a/b" compare equal.
  if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
  return out;
}

bool isBelowOrAt(const fsys::path& p, const fsys::path& root) {
  if (root.empty()) return false;
  const auto mismatch = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return mismatch.first == root.end();
}

bool belowAny(const fsys::path& p, const std::vector<fsys::path>& roots) {
  return std::any_of(roots.begin(), roots.end(), [&](const fsys::path& r) { return isBelowOrAt(p, r); });
}

std::vector<fsys::path> resolvedAll(const std::vector<fsys::path>& in) {
  std::vector<fsys::path> out;
  for (const auto& p : in)
    if (!p.empty() && p.is_absolute()) out.push_back(resolved(p));
  return out;
}

fsys::path xdgFolder(const char* variable, const char* fallbackBelowHome) {
  if (const char* v = std::getenv(variable); v && *v == '/') return fsys::path(v) / core::kAppIdentifier;
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return fsys::path(home) / fallbackBelowHome / core::kAppIdentifier;
  return {};
}

}  // namespace

FileScope::FileScope(ScopeRoots roots, std::function<std::string()> activeLibrary)
    : roots_{resolvedAll(roots.readWrite), resolvedAll(roots.readOnly)}, activeLibrary_(std::move(activeLibrary)) {}

bool FileScope::allows(const std::string& path, Access access) const {
  const fsys::path raw(path);
  if (path.empty() || !raw.is_absolute() || path.find('\0') != std::string::npos) return false;
  const auto p = resolved(raw);
  if (belowAny(p, roots_.readWrite)) return true;
  if (access == Access::Read && belowAny(p, roots_.readOnly)) return true;
  if (activeLibrary_) {
    const std::string library = activeLibrary_();
    // The library path is a setting and may be anything; only an absolute one is a root.
    if (!library.empty() && library.front() == '/' && isBelowOrAt(p, resolved(library))) return true;
  }
  if (access == Access::Open) return false;  // only files inside the app's own folders
  std::lock_guard lock(mutex_);
  return std::any_of(grants_.begin(), grants_.end(),
                     [&](const Grant& g) { return g.recursive ? isBelowOrAt(p, g.path) : p == g.path; });
}

void FileScope::require(const std::string& path, Access access) const {
  if (!allows(path, access)) throw core::CommandError("Forbidden", "path not allowed by the file scope: " + path, 403);
}

void FileScope::grantFile(const std::string& path) {
  if (path.empty() || path.front() != '/') return;
  std::lock_guard lock(mutex_);
  grants_.push_back({resolved(path), false});
}

void FileScope::grantFolder(const std::string& path, bool recursive) {
  if (path.empty() || path.front() != '/') return;
  std::lock_guard lock(mutex_);
  grants_.push_back({resolved(path), recursive});
}

ScopeRoots defaultScopeRoots(const std::string& appDataDir) {
  ScopeRoots roots;
  roots.readWrite = {fsys::path(appDataDir)};
  roots.readOnly = {xdgFolder("XDG_CONFIG_HOME", ".config"), xdgFolder("XDG_CACHE_HOME", ".cache")};
  return roots;
}

}  // namespace tessaron::fs
