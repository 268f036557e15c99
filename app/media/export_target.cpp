/*
 * Writes export files under a root folder. prepare checks a relative path and creates its folders.
 * writeWhole or copyFile then puts the content in a uniquely named temporary file beside the
 * target and renames it over the target. Each failure becomes a core::fail naming the target path.
 */
#include "app/media/export_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/core/command_error.h"

namespace tessaron::media {

namespace {

// Shared by all targets, so that together with the process id it gives temporary names that differ
// between concurrent writes in one process.
std::atomic<unsigned> tempCounter{0};

[[noreturn]] void failOn(const std::string& path, const std::string& why) { core::fail("写入失败:" + path + ": " + why); }

}  // namespace

// Trailing slashes are dropped, except that a root of "/" stays "/".
ExportTarget::ExportTarget(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string ExportTarget::prepare(std::string_view relative) {
  if (relative.empty() || relative.front() == '/') core::fail("导出路径无效:" + std::string(relative));
  std::size_t start = 0;
  // Using <= also visits the part after a trailing slash, so "a/" is refused for its empty last
  // part.
  while (start <= relative.size()) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view part = relative.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
      core::fail("导出路径无效:" + std::string(relative));
    start = end + 1;
  }
  const std::string path = root_ + "/" + std::string(relative);
  // For "media/a.png" under root R, the path is R/media/a.png and the folder is R/media, which is
  // created once per target and then remembered in madeFolders_.
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!madeFolders_.count(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) failOn(folder, ec.message());
    madeFolders_.insert(folder);
  }
  return path;
}

void ExportTarget::writeWhole(const std::string& path, const char* data, std::size_t size) {
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter.fetch_add(1));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) failOn(path, std::strerror(errno));
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    // Interrupted writes are retried, and short writes loop until every byte is written.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      failOn(path, why);
    }
    done += static_cast<std::size_t>(n);
  }
  // rename replaces the target in one step, so the old file or the whole new one is in place,
  // never a partial one.
  if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    failOn(path, why);
  }
}

void ExportTarget::writeText(std::string_view relative, std::string_view text) {
  writeWhole(prepare(relative), text.data(), text.size());
}

void ExportTarget::writeBytes(std::string_view relative, const std::vector<std::uint8_t>& bytes) {
  writeWhole(prepare(relative), reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void ExportTarget::copyFile(const std::string& source, std::string_view relative) {
  const std::string path = prepare(relative);
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter.fetch_add(1));
  std::error_code ec;
  std::filesystem::copy_file(source, tmp, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    // The partial temporary copy is removed before failing.
    std::filesystem::remove(tmp, ec);
    failOn(path, "cannot copy " + source);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    failOn(path, why);
  }
}

}  // namespace tessaron::media
