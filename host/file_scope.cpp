/*
 * Decides whether an absolute path may be read, written, opened or served by resolving it and
 * checking it component by component against fixed roots and, for reading, writing and serving,
 * against grants added at run time. Roots are resolved once in the constructor. Grants are
 * resolved as they are added and kept in a list guarded by a mutex, which allows() locks only
 * after the fixed roots have refused.
 */
#include "host/file_scope.h"

#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>

#include "app/api/runtime.h"

namespace tessaron::host {

namespace fsys = std::filesystem;

namespace {

// Resolves what exists (symbolic links included) and normalises the rest lexically, so
// "root/../etc" and a link pointing out of a root are judged by where they really lead.
fsys::path resolved(const fsys::path& p) {
  std::error_code ec;
  auto out = fsys::weakly_canonical(p, ec);
  // When resolution fails the path is only normalised lexically, so ".." still collapses but
  // symbolic links are not followed.
  if (ec) out = p.lexically_normal();
  // Drop a trailing separator so "/a/b/" and "/a/b" compare equal.
  if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
  return out;
}

bool isBelowOrAt(const fsys::path& p, const fsys::path& root) {
  // Compares whole components, not characters: root /home/u/Docs matches /home/u/Docs/a.txt but
  // not /home/u/Docs2, and a path shorter than the root never matches.
  const auto mismatch = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return mismatch.first == root.end();
}

bool belowAny(const fsys::path& p, const std::vector<fsys::path>& roots) {
  for (const auto& r : roots)
    if (isBelowOrAt(p, r)) return true;
  return false;
}

std::vector<fsys::path> resolvedAll(const std::vector<fsys::path>& in) {
  std::vector<fsys::path> out;
  for (const auto& p : in)
    if (!p.empty()) out.push_back(resolved(p));
  return out;
}

}  // namespace

FileScope::FileScope(ScopeRoots roots)
    : roots_{resolvedAll(roots.readWrite), resolvedAll(roots.readOnly), resolvedAll(roots.openAndServe)} {}

bool FileScope::allows(const std::string& path, Access access) const {
  const fsys::path raw(path);
  // An empty or relative path is refused before any resolution.
  if (path.empty() || !raw.is_absolute()) return false;
  const auto p = resolved(raw);
  switch (access) {
    // Open is satisfied only by the openAndServe roots and never by grants. Serve also accepts
    // grants. Read also accepts readOnly roots and then falls through to the readWrite check.
    case Access::Open:
      return belowAny(p, roots_.openAndServe);
    case Access::Serve:
      if (belowAny(p, roots_.openAndServe)) return true;
      break;
    case Access::Read:
      if (belowAny(p, roots_.readOnly)) return true;
      [[fallthrough]];
    case Access::Write:
      if (belowAny(p, roots_.readWrite)) return true;
      break;
  }
  std::lock_guard lock(mutex_);
  for (const auto& g : grants_)
    if (g.recursive ? isBelowOrAt(p, g.path) : p == g.path) return true;
  return false;
}

void FileScope::require(const std::string& path, Access access) const {
  if (!allows(path, access)) throw std::runtime_error("path not allowed by the file scope: " + path);
}

void FileScope::grantFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  grants_.push_back({resolved(path), false});
}

void FileScope::grantFolder(const std::string& path, bool recursive) {
  std::lock_guard lock(mutex_);
  grants_.push_back({resolved(path), recursive});
}

ScopeRoots defaultScopeRoots(const std::string& appDataDir) {
  auto location = [](QStandardPaths::StandardLocation l) {
    return fsys::path(QStandardPaths::writableLocation(l).toStdString());
  };
  auto home = location(QStandardPaths::HomeLocation);
  auto config = location(QStandardPaths::GenericConfigLocation) / api::kAppIdentifier;
  auto cache = location(QStandardPaths::GenericCacheLocation) / api::kAppIdentifier;
  const fsys::path data(appDataDir);
  ScopeRoots roots;
  roots.readWrite = {data, location(QStandardPaths::DocumentsLocation), location(QStandardPaths::DesktopLocation),
                     location(QStandardPaths::DownloadLocation)};
  // A folder location that falls back to the home folder itself would open all of it.
  std::erase_if(roots.readWrite, [&](const fsys::path& p) { return p.empty() || p == home; });
  roots.readOnly = {config, cache, data / "logs"};
  roots.openAndServe = {data};
  return roots;
}

}  // namespace tessaron::host
