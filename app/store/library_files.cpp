#include "app/store/library_files.h"

#include <mutex>
#include <set>

#include "app/core/command_error.h"
#include "app/fs/file_system.h"
#include "app/fs/library_location.h"

namespace tessaron::store {

namespace {

// Libraries this core has opened; kept in the context's slots.
struct OpenedLibraries {
  std::mutex mutex;
  std::set<std::string> paths;
};

// The first time a core touches a library, the temporary files of writes that a crash
// or kill interrupted are removed from its folders.
void sweepOnFirstUse(core::Context& ctx, const std::string& library) {
  auto& opened = ctx.state->get<OpenedLibraries>();
  {
    std::lock_guard lock(opened.mutex);
    if (!opened.paths.insert(library).second) return;
  }
  for (const std::string& folder : {library, pagesDirOf(library), trashDirOf(library), fs::joinPath(library, kMediaDir)}) {
    try {
      ctx.files.sweepInterruptedWrites(folder);
    } catch (const std::exception&) {
      // A folder that cannot be listed now is listed by the operation itself, which
      // reports the problem.
    }
  }
}

}  // namespace

std::string libraryOf(core::Context& ctx, const std::optional<std::string>& libraryPath) {
  std::string library = libraryPath && !libraryPath->empty() ? *libraryPath : ctx.location.getActiveLibraryPath();
  sweepOnFirstUse(ctx, library);
  return library;
}

std::string pagesDirOf(const std::string& library) { return fs::joinPath(library, kPagesDir); }
std::string trashDirOf(const std::string& library) { return fs::joinPath(library, kTrashDir); }

bool isSafePageId(std::string_view id) {
  if (id.empty()) return false;
  if (id.find('/') != std::string_view::npos || id.find('\\') != std::string_view::npos) return false;
  if (id.find("..") != std::string_view::npos) return false;
  return id.find('\0') == std::string_view::npos;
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
