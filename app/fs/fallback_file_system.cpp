/*
 * Keeps each file as one store entry and each folder as a JSON list of names, and keeps the two in
 * step. writeText stores the file first and only then adds its name to the folder's list. remove
 * and removeTree delete entries first, then take the name out of the parent's list. readIndex and
 * writeIndex are the only code that parses or writes a list, and an empty list deletes the list's
 * key. The mutex covers writeText, remove, removeTree and listFiles, so two writers cannot lose
 * each other's list edits.
 */
#include "app/fs/fallback_file_system.h"

#include <algorithm>

#include "app/core/command_error.h"
#include "app/core/json.h"

namespace tessaron::fs {

namespace {
// kDirPrefix begins with kFilePrefix, so a search by file prefix can also return index keys;
// removeTree skips those.
const std::string kFilePrefix = "__tessaron_fs__:";
const std::string kDirPrefix = "__tessaron_fs__:!dir:";

std::string folderOf(const std::string& path) {
  const auto pos = path.rfind('/');
  // "/top.json" and "noslash" both land in folder "/", so top-level files share one index.
  if (pos == std::string::npos || pos == 0) return "/";
  return path.substr(0, pos);
}

std::string nameOf(const std::string& path) {
  const auto pos = path.rfind('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}
}  // namespace

std::vector<std::string> FallbackFileSystem::readIndex(const std::string& folder) {
  try {
    auto raw = store_.get(kDirPrefix + folder);
    if (!raw) return {};
    // Parsing without exceptions turns unreadable text into a non-array value, which reads as an
    // empty index below.
    auto parsed = Json::parse(*raw, nullptr, false);
    std::vector<std::string> names;
    if (!parsed.is_array()) return names;
    for (const auto& v : parsed)
      if (v.is_string()) names.push_back(v.get<std::string>());
    return names;
  } catch (...) {
    return {};
  }
}

void FallbackFileSystem::writeIndex(const std::string& folder, const std::vector<std::string>& names) {
  try {
    // An empty list is deleted instead of being stored as "[]", so an emptied folder leaves no key
    // behind.
    if (names.empty()) {
      store_.remove(kDirPrefix + folder);
    } else {
      store_.set(kDirPrefix + folder, Json(names).dump());
    }
  } catch (...) {
    // A full or failing store loses the write, as documented.
  }
}

// Folders exist only as index entries, which writeText makes on demand, so there is nothing to
// create.
void FallbackFileSystem::ensureDir(const std::string&) {}

std::optional<std::string> FallbackFileSystem::readText(const std::string& path) {
  try {
    return store_.get(kFilePrefix + path);
  } catch (...) {
    return std::nullopt;
  }
}

void FallbackFileSystem::writeText(const std::string& path, const std::string& text) {
  std::lock_guard lock(mutex_);
  try {
    store_.set(kFilePrefix + path, text);
  } catch (...) {
    // If the file entry could not be stored, the index is left alone, so it never names that file.
    return;
  }
  const auto folder = folderOf(path);
  auto names = readIndex(folder);
  const auto name = nameOf(path);
  // A rewrite finds the name already listed and keeps its place, so the order is the order of
  // first writes.
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    names.push_back(name);
    writeIndex(folder, names);
  }
}

void FallbackFileSystem::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  try {
    store_.remove(kFilePrefix + path);
  } catch (...) {
  }
  // The index is cleaned even when the store refused the removal.
  const auto folder = folderOf(path);
  auto names = readIndex(folder);
  const auto before = names.size();
  std::erase(names, nameOf(path));
  if (names.size() != before) writeIndex(folder, names);
}

void FallbackFileSystem::removeTree(const std::string& path) {
  std::lock_guard lock(mutex_);
  try {
    for (const auto& key : store_.keysWithPrefix(kFilePrefix + path)) {
      if (key.rfind(kDirPrefix, 0) == 0) continue;
      const auto filePath = key.substr(kFilePrefix.size());
      // Both "/a/b" and "/a/bc" match the raw prefix "/a/b"; only the exact path or paths below
      // "/a/b/" are removed.
      if (filePath == path || filePath.rfind(path + "/", 0) == 0) store_.remove(key);
    }
    for (const auto& key : store_.keysWithPrefix(kDirPrefix + path)) {
      const auto dir = key.substr(kDirPrefix.size());
      if (dir == path || dir.rfind(path + "/", 0) == 0) store_.remove(key);
    }
  } catch (...) {
  }
  const auto folder = folderOf(path);
  auto names = readIndex(folder);
  const auto before = names.size();
  std::erase(names, nameOf(path));
  if (names.size() != before) writeIndex(folder, names);
}

std::vector<std::string> FallbackFileSystem::listFiles(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto names = readIndex(path);
  // A path ending in "/" indexes the empty name; listings leave it out.
  std::erase(names, std::string());
  return names;
}

// Each of the three calls takes the lock on its own; a missing source makes this a no-op.
void FallbackFileSystem::move(const std::string& from, const std::string& to) {
  auto text = readText(from);
  if (!text) return;
  writeText(to, *text);
  remove(from);
}

std::optional<FileStat> FallbackFileSystem::stat(const std::string&) { return std::nullopt; }

bool FallbackFileSystem::exists(const std::string& path) {
  try {
    return store_.get(kFilePrefix + path).has_value();
  } catch (...) {
    return false;
  }
}

std::optional<std::vector<std::uint8_t>> FallbackFileSystem::readBytes(const std::string& path) {
  core::fail("byte access needs the desktop host: " + path);
}

void FallbackFileSystem::writeBytes(const std::string& path, const std::vector<std::uint8_t>&) {
  core::fail("byte access needs the desktop host: " + path);
}

}  // namespace tessaron::fs
