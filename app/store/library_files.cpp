#include "app/store/library_files.h"

#include "app/core/command_error.h"
#include "app/fs/file_system.h"
#include "app/fs/library_location.h"

namespace tessaron::store {

std::string libraryOf(core::Context& ctx, const std::optional<std::string>& libraryPath) {
  if (libraryPath && !libraryPath->empty()) return *libraryPath;
  return ctx.location.getActiveLibraryPath();
}

std::string pagesDirOf(const std::string& library) { return fs::joinPath(library, kPagesDir); }
std::string trashDirOf(const std::string& library) { return fs::joinPath(library, kTrashDir); }

bool isSafePageId(const std::string& id) {
  if (id.empty()) return false;
  if (id.find('/') != std::string::npos || id.find('\\') != std::string::npos) return false;
  if (id.find("..") != std::string::npos) return false;
  return id.find('\0') == std::string::npos;
}

std::string pageFilePath(const std::string& folder, const std::string& id) {
  if (!isSafePageId(id)) core::fail("Invalid page id: " + id);
  return fs::joinPath(folder, id + ".json");
}

bool isJsonName(const std::string& name) {
  return name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0;
}

std::string toFileText(const Json& value) {
  return value.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::optional<Json> parseFileText(const std::string& text) {
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace tessaron::store
