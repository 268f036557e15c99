#pragma once
// Making a library's files cold: their pages dropped from the operating system's file
// cache, so the next read comes from the device. Per file (posix_fadvise DONTNEED after
// the data is on disk), which leaves the rest of a shared machine's cache alone;
// /proc/sys/vm/drop_caches drops everything, directory entries and inodes included.
#include <cstddef>
#include <string>

namespace tessaron::bench {

// Flushes and evicts every regular file below `folder`; returns the number of files.
std::size_t evictFolder(const std::string& folder);

// Share (0–1) of the pages of the regular files below `folder` still in the cache
// (mincore), checked on at most `sampleFiles` files.
double residentShare(const std::string& folder, std::size_t sampleFiles = 500);

// Writes "3" to /proc/sys/vm/drop_caches after sync(); false when not permitted.
bool dropAllCaches();

}  // namespace tessaron::bench
