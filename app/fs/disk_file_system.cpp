#include "app/fs/disk_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/api/command_error.h"

namespace tessaron::fs {

namespace stdfs = std::filesystem;

namespace {

[[noreturn]] void failWith(const std::string& op, const std::string& path, const std::string& why) {
  api::fail(op + " failed: " + path + ": " + why);
}

void refuseSentinel(const std::string& path) {
  // Without an account the library resolves to a sentinel at the file-system root;
  // nothing may ever be created there, even when running with enough rights to do so.
  if (path.rfind("/__tessaron_", 0) == 0) failWith("write", path, "no library is available without a signed-in account");
}

std::atomic<unsigned> tempCounter{0};

}  // namespace

void DiskFileSystem::ensureDir(const std::string& path) {
  refuseSentinel(path);
  std::error_code ec;
  if (stdfs::is_directory(path, ec)) return;
  stdfs::create_directories(path, ec);
  if (ec) failWith("mkdir", path, ec.message());
}

std::optional<std::string> DiskFileSystem::readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (!stdfs::exists(path, ec)) return std::nullopt;
    failWith("read", path, std::strerror(errno));
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) failWith("read", path, "I/O error");
  return buf.str();
}

void DiskFileSystem::writeDurably(const std::string& path, const char* data, std::size_t size) {
  refuseSentinel(path);
  ensureDir(parentDir(path));
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter.fetch_add(1));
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
}

void DiskFileSystem::writeText(const std::string& path, const std::string& text) {
  writeDurably(path, text.data(), text.size());
}

void DiskFileSystem::writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  writeDurably(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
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
  out.size = out.isFile ? static_cast<std::uint64_t>(st.st_size) : 0;
  out.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return out;
}

bool DiskFileSystem::exists(const std::string& path) {
  std::error_code ec;
  return stdfs::exists(path, ec);
}

}  // namespace tessaron::fs
