#include "app/fs/fs_commands.h"

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/event_bus.h"
#include "app/fs/dialogs.h"
#include "app/fs/file_system.h"
#include "app/fs/library_location.h"
#include "app/fs/library_locks.h"

namespace tessaron::fs {

using core::Context;
using core::requireField;
using core::requireString;

namespace {

std::string trimSlashes(std::string p) {
  while (!p.empty() && p.back() == '/') p.pop_back();
  return p;
}

Json storageLocation(Context& ctx) {
  std::string defaultPath;
  try {
    defaultPath = ctx.location.resolveDefaultLibraryPath();
  } catch (...) {
    defaultPath = "/__tessaron_default__";
  }
  const auto active = ctx.location.getActiveLibraryPath();
  Json out{{"activePath", active},
           {"defaultPath", defaultPath},
           {"hostPresent", ctx.hostPresent},
           {"resetDisabled", trimSlashes(active) == trimSlashes(defaultPath)},
           {"resetConfirmText", "重置为默认路径？\n" + defaultPath + "\n\n(不会删除当前数据，只是切回默认)"}};
  if (!ctx.hostPresent) out["devNote"] = "开发态走 localStorage 模拟，不会真写盘";
  return out;
}

}  // namespace

void registerFsCommands(core::CommandTable& t, ManifestHooksFor manifestsFor) {
  t.add("fs.ensureDir", [](Context& c, const Json& a) {
    c.files.ensureDir(requireString(a, "path"));
    return Json(nullptr);
  });
  t.add("fs.fsReadText", [](Context& c, const Json& a) {
    auto text = c.files.readText(requireString(a, "path"));
    return text ? Json(*text) : Json(nullptr);
  });
  t.add("fs.fsWriteText", [](Context& c, const Json& a) {
    c.files.writeText(requireString(a, "path"), requireString(a, "text"));
    return Json(nullptr);
  });
  t.add("fs.fsRemove", [](Context& c, const Json& a) {
    c.files.remove(requireString(a, "path"));
    return Json(nullptr);
  });
  t.add("fs.fsRemoveTree", [](Context& c, const Json& a) {
    c.files.removeTree(requireString(a, "path"));
    return Json(nullptr);
  });
  t.add("fs.fsListFiles", [](Context& c, const Json& a) { return Json(c.files.listFiles(requireString(a, "path"))); });
  t.add("fs.fsMove", [](Context& c, const Json& a) {
    c.files.move(requireString(a, "from"), requireString(a, "to"));
    return Json(nullptr);
  });
  t.add("fs.fsStat", [](Context& c, const Json& a) {
    auto st = c.files.stat(requireString(a, "path"));
    return st ? Json{{"size", st->size}, {"isFile", st->isFile}} : Json(nullptr);
  });
  t.add("fs.fsExists", [](Context& c, const Json& a) { return Json(c.files.exists(requireString(a, "path"))); });
  t.add("fs.parentDir", [](Context&, const Json& a) { return Json(parentDir(requireString(a, "path"))); });

  t.add("fs.resolveDefaultLibraryPath", [](Context& c, const Json&) { return Json(c.location.resolveDefaultLibraryPath()); });
  t.add("fs.getDefaultLibraryPath", [](Context& c, const Json&) { return Json(c.location.getDefaultLibraryPath()); });
  t.add("fs.getAccountLibraryPath",
        [](Context& c, const Json& a) { return Json(c.location.getAccountLibraryPath(requireString(a, "userId"))); });
  t.add("fs.getLegacyLibraryPath", [](Context& c, const Json&) { return Json(c.location.getLegacyLibraryPath()); });
  t.add("fs.getActiveLibraryPath", [](Context& c, const Json&) { return Json(c.location.getActiveLibraryPath()); });
  t.add("fs.normalizeToLibraryPath", [](Context&, const Json& a) { return Json(normalizeToLibraryPath(requireString(a, "path"))); });
  t.add("fs.initCachedLibraryPath", [](Context& c, const Json&) {
    c.location.initCachedLibraryPath();
    return Json(c.location.getCachedLibraryPath());
  });
  t.add("fs.getCachedLibraryPath", [](Context& c, const Json&) { return Json(c.location.getCachedLibraryPath()); });
  t.add("fs.pickCustomLibraryPath", [](Context& c, const Json&) {
    if (!c.hostPresent || c.dialogs == nullptr) return Json(nullptr);
    PickOptions options;
    options.title = "Select Tessaron library directory";
    options.directory = true;
    options.recursive = true;
    auto picked = c.dialogs->pick(options);
    if (!picked || picked->empty()) return Json(nullptr);
    return Json(picked->front());
  });
  t.add("fs.migrateLibraryTo", [manifestsFor](Context& c, const Json& a) {
    const auto pickedParent = requireString(a, "pickedParent");
    const auto oldPath = core::optionalString(a, "oldPath");
    // Relocation rewrites the whole library: nothing else may write it meanwhile.
    auto lock = c.locks.lock(trimSlashes(oldPath));
    auto r = migrateLibraryTo(c.files, c.location, c.clock, manifestsFor(c), pickedParent, oldPath);
    return Json{{"fileCount", r.fileCount}, {"totalBytes", r.totalBytes}, {"newPath", r.newPath}};
  });

  // The storage-location card of the settings screen.
  t.add("fs.getStorageLocation", [](Context& c, const Json&) { return storageLocation(c); });
  t.add("fs.migrationConfirmText", [](Context&, const Json& a) {
    return Json("将把现有数据迁移到：\n" + normalizeToLibraryPath(requireString(a, "pickedParent")) + "\n\n继续？");
  });
  t.add("fs.migrationDoneText", [](Context&, const Json& a) {
    const auto count = requireField(a, "fileCount").get<long long>();
    return Json("迁移完成： " + std::to_string(count) + " 个文件 → " + requireString(a, "newPath"));
  });
  t.add("fs.resetLibraryPathToDefault", [](Context& c, const Json&) {
    c.location.setLibraryPathSetting(std::nullopt);
    try {
      c.location.initCachedLibraryPath();
    } catch (...) {
    }
    c.events.publish("pages-changed", Json{{"reason", "updated"}});
    auto info = storageLocation(c);
    info["message"] = "已切回默认路径(立即生效，列表已刷新)";
    return info;
  });
}

}  // namespace tessaron::fs
