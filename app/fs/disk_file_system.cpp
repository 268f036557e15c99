#include "app/fs/disk_file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/command_error.h"

namespace tessaron::fs {

namespace stdfs = std::filesystem;

namespace {

[[noreturn]] void failWith(const std::string& op, const std::string& path, const std::string& why) {
  core::fail(op + " failed: " + path + ": " + why);
}

void refuseSentinel(const std::string& path) {
  // Without an account the library resolves to a sentinel at the file-system root;
  // nothing may ever be created there, even when running with enough rights to do so.
  if (path.rfind("/__tessaron_", 0) == 0) failWith("write", path, "no library is available without a signed-in account");
}

std::atomic<unsigned> tempCounter{0};

constexpr const char* kTempInfix = ".tmp-";

// The rename is a change of the folder: until the folder is flushed, a power cut can
// bring back the old file (or none) although the write reported success.
void syncFolder(const std::string& folder, const std::string& forPath) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failWith("write", forPath, std::strerror(errno));
  // Some file systems cannot flush a folder (EINVAL); their renames are as durable as
  // they get.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    failWith("write", forPath, why);
  }
  ::close(fd);
}

// The writer's process id of "<name>.tmp-<pid>-<n>", or 0 when the name is not such a file.
pid_t tempFileWriter(const std::string& name) {
  const auto at = name.rfind(kTempInfix);
  if (at == std::string::npos || at == 0) return 0;
  std::size_t i = at + std::strlen(kTempInfix);
  long long pid = 0;
  std::size_t digits = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 10; ++i, ++digits) pid = pid * 10 + (name[i] - '0');
  if (digits == 0 || i >= name.size() || name[i] != '-' || i + 1 >= name.size()) return 0;
  for (++i; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return 0;
  return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

#if defined(__linux__)
// File systems whose every change goes through this machine's kernel, so its change
// notification also sees other processes' writes. Network and user-space file systems
// can change on another machine without a local event and are not watched.
bool isLocalFileSystem(const std::string& path) {
  struct ::statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0x794C7630UL:  // overlayfs
    case 0xF2F52010UL:  // f2fs
    case 0x2FC12FC1UL:  // zfs
    case 0x4D44UL:      // vfat
    case 0x2011BAB0UL:  // exfat
    case 0x7366746EUL:  // ntfs3
      return true;
    default:
      return false;
  }
}

class InotifyWatch final : public FolderWatch {
 public:
  InotifyWatch(int fd, std::string path, const struct ::stat& st) : fd_(fd), path_(std::move(path)), dev_(st.st_dev), ino_(st.st_ino) {}
  ~InotifyWatch() override { ::close(fd_); }
  InotifyWatch(const InotifyWatch&) = delete;
  InotifyWatch& operator=(const InotifyWatch&) = delete;

  Changes poll() override {
    Changes out;
    if (!lost_) drain(out.names);
    // The watch follows the folder, not its path: a library folder moved away and
    // replaced by another must not look unchanged.
    struct ::stat st {};
    if (!lost_ && (::stat(path_.c_str(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_)) lost_ = true;
    if (lost_) return Changes{true, {}};
    std::sort(out.names.begin(), out.names.end());
    out.names.erase(std::unique(out.names.begin(), out.names.end()), out.names.end());
    return out;
  }

 private:
  void drain(std::vector<std::string>& names) {
    alignas(struct ::inotify_event) char buf[16384];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) {
        lost_ = true;
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct ::inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(struct ::inotify_event) + event->len);
        if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) lost_ = true;
        else if (event->len > 0) names.emplace_back(event->name, ::strnlen(event->name, event->len));
      }
    }
  }

  int fd_;
  std::string path_;
  dev_t dev_;
  ino_t ino_;
  bool lost_ = false;
};
#endif

}  // namespace

std::unique_ptr<FolderWatch> DiskFileSystem::watchFolder(const std::string& path) {
#if defined(__linux__)
  if (!isLocalFileSystem(path)) return nullptr;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  struct ::stat st {};
  // The folder is identified after the watch exists: a replacement in between shows up
  // as a self event of the watched folder.
  if (::inotify_add_watch(fd, path.c_str(), kMask) < 0 || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InotifyWatch>(fd, path, st);
#else
  (void)path;
  return nullptr;
#endif
}

void DiskFileSystem::ensureDir(const std::string& path) {
  refuseSentinel(path);
  std::error_code ec;
  if (stdfs::is_directory(path, ec)) return;
  stdfs::create_directories(path, ec);
  if (ec) failWith("mkdir", path, ec.message());
}

std::optional<std::string> DiskFileSystem::readText(const std::string& path) {
  // Plain system calls into one buffer sized from fstat: listings read thousands of
  // page files, where stream buffers and their copies cost more than the reading.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    failWith("read", path, std::strerror(errno));
  }
  std::string out;
  struct ::stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(used < 4096 ? 4096 : 2 * used);
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      // A folder opens but does not read; it reads as empty text, as it always has.
      if (error == EISDIR) return std::string();
      failWith("read", path, "I/O error");
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(used);
  return out;
}

void DiskFileSystem::writeDurably(const std::string& path, const char* data, std::size_t size) {
  refuseSentinel(path);
  ensureDir(parentDir(path));
  const std::string tmp = path + kTempInfix + std::to_string(::getpid()) + "-" + std::to_string(tempCounter.fetch_add(1));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) failWith("write", path, std::strerror(errno));
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      failWith("write", path, why);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fdatasync(fd) != 0 || ::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    failWith("write", path, why);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    failWith("write", path, why);
  }
  syncFolder(parentDir(path), path);
}

void DiskFileSystem::writeText(const std::string& path, const std::string& text) {
  writeDurably(path, text.data(), text.size());
}

void DiskFileSystem::writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  writeDurably(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::size_t DiskFileSystem::sweepInterruptedWrites(const std::string& folder) {
  // A write takes well under this; an older temporary file is a leftover even when its
  // writer's process id has since been reused by a running program.
  constexpr std::int64_t kAbandonedAfterNs = 3600LL * 1000000000LL;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  std::size_t removed = 0;
  for (const auto& name : listFiles(folder)) {
    const pid_t writer = tempFileWriter(name);
    if (writer == 0) continue;
    const std::string path = joinPath(folder, name);
    const auto st = stat(path);
    if (!st || !st->isFile) continue;
    const bool writerGone = writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH;
    if (!writerGone && now - st->mtimeNs < kAbandonedAfterNs) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

std::optional<std::vector<std::uint8_t>> DiskFileSystem::readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (!stdfs::exists(path, ec)) return std::nullopt;
    failWith("read", path, std::strerror(errno));
  }
  std::vector<std::uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) failWith("read", path, "I/O error");
  return out;
}

void DiskFileSystem::remove(const std::string& path) {
  std::error_code ec;
  stdfs::remove(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) failWith("remove", path, ec.message());
}

void DiskFileSystem::removeTree(const std::string& path) {
  std::error_code ec;
  stdfs::remove_all(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) failWith("remove", path, ec.message());
}

std::vector<std::string> DiskFileSystem::listFiles(const std::string& path) {
  std::vector<std::string> out;
  std::error_code ec;
  stdfs::directory_iterator it(path, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return out;
    failWith("list", path, ec.message());
  }
  for (const auto& entry : it) {
    auto name = entry.path().filename().string();
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

void DiskFileSystem::move(const std::string& from, const std::string& to) {
  refuseSentinel(to);
  ensureDir(parentDir(to));
  std::error_code ec;
  stdfs::rename(from, to, ec);
  if (ec) failWith("rename", from, ec.message());
}

std::optional<FileStat> DiskFileSystem::stat(const std::string& path) {
  struct ::stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileStat out;
  out.isFile = S_ISREG(st.st_mode);
  out.isDirectory = S_ISDIR(st.st_mode);
  out.size = out.isFile ? static_cast<std::uint64_t>(st.st_size) : 0;
  out.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return out;
}

bool DiskFileSystem::exists(const std::string& path) {
  std::error_code ec;
  return stdfs::exists(path, ec);
}

}  // namespace tessaron::fs
