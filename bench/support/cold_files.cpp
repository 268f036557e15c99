/*
 * Drops a folder's files from the operating system's page cache, measures how much of them is
 * still there, or drops the whole cache, walking regular files through one shared iterator.
 * evictFolder syncs the file system before advising each file away, because dirty pages cannot be
 * dropped; residentShare maps each file and asks mincore page by page.
 */
#include "bench/support/cold_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace tessaron::bench {
namespace {

// Visits regular files below folder until fn returns false; any iteration error ends the walk
// quietly, so a missing or unreadable folder visits nothing.
template <class Fn>
void forEachFile(const std::string& folder, Fn&& fn) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && !fn(it->path().string())) return;
  }
}

}  // namespace

std::size_t evictFolder(const std::string& folder) {
  // Dirty pages would stay in the cache. One syncfs for the file system instead of a
  // flush per file: on a freshly written library of 100,000 files the latter waits for
  // 100,000 journal commits.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::syncfs(dirFd);
    ::close(dirFd);
  }
  // Only files that opened are counted; unreadable ones are skipped rather than failing the call.
  std::size_t n = 0;
  forEachFile(folder, [&](const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    ++n;
    return true;
  });
  return n;
}

double residentShare(const std::string& folder, std::size_t sampleFiles) {
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  std::size_t total = 0, resident = 0, files = 0;
  forEachFile(folder, [&](const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
      if (map != MAP_FAILED) {
        // Rounds up to whole pages, since mincore reports one byte per page: a 5,000-byte file
        // with 4,096-byte pages gives 2.
        const std::size_t pages = (static_cast<std::size_t>(st.st_size) + static_cast<std::size_t>(pageSize) - 1) /
                                  static_cast<std::size_t>(pageSize);
        std::vector<unsigned char> vec(pages);
        if (::mincore(map, static_cast<std::size_t>(st.st_size), vec.data()) == 0) {
          total += pages;
          for (const unsigned char v : vec) resident += v & 1;
        }
        ::munmap(map, static_cast<std::size_t>(st.st_size));
      }
    }
    ::close(fd);
    // Stops once sampleFiles opened files have been visited; empty files count toward the sample
    // but add no pages.
    return ++files < sampleFiles;
  });
  return total ? static_cast<double>(resident) / static_cast<double>(total) : 0;
}

bool dropAllCaches() {
  ::sync();
  std::ofstream out("/proc/sys/vm/drop_caches");
  if (!out) return false;
  out << "3\n";
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace tessaron::bench
