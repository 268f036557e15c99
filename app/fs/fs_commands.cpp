/*
 * Registers the fs.* commands on a command table: the file operations, the library-location
 * queries, relocation of the library and the texts of the storage-location settings card. Every
 * file command resolves its back end through callerFiles(c) and reads its arguments with
 * requireString, so a missing argument fails before any file is touched. Path arguments are
 * declared with readPath or writePath shapes, which tie each one to the access it needs.
 * Relocation is the only command that combines the caller-facing checks (oldPath must be the
 * active library, checkPath on the target, a library lock) before calling migrateLibraryTo. The
 * reset command and the card share storageLocation, so both return the same StorageLocation
 * object.
 */
#include "app/fs/fs_commands.h"

#include "app/core/clock.h"
#include "app/core/command_error.h"
#include "app/core/event_bus.h"
#include "app/core/events.h"
#include "app/fs/dialogs.h"
#include "app/fs/file_system.h"
#include "app/fs/library_location.h"
#include "app/fs/library_locks.h"

namespace tessaron::fs {

using namespace core;
using core::string;

namespace {

// Shape for a path argument that only needs read access; used by the commands that inspect without
// changing.
Shape readPath() { return path(PathAccess::Read); }
// Shape for a path argument that needs write access; both ends of fs.fsMove use it, so a move out
// of or into a read-only place is refused.
Shape writePath() { return path(PathAccess::Write); }

// Builds the StorageLocation object described by the "StorageLocation" type registered below.
Json storageLocation(Context& ctx) {
  std::string defaultPath;
  try {
    // Resolving the default can throw; the card must still render, so a fixed placeholder path
    // stands in and the card is still returned.
    defaultPath = ctx.location.resolveDefaultLibraryPath();
  } catch (...) {
    defaultPath = "/__tessaron_default__";
  }
  const auto active = ctx.location.getActiveLibraryPath();
  // resetDisabled compares both paths without trailing slashes, e.g. "/u/lib/" and "/u/lib" give
  // true, so the reset button is off when the library is already at its default.
  Json out{{"activePath", active},
           {"defaultPath", defaultPath},
           {"hostPresent", ctx.hostPresent},
           {"resetDisabled", withoutTrailingSlashes(active) == withoutTrailingSlashes(defaultPath)},
           {"resetConfirmText", "重置为默认路径？\n" + defaultPath + "\n\n(不会删除当前数据，只是切回默认)"}};
  // devNote is only added when no host is present, which is why the type declares it optional.
  if (!ctx.hostPresent) out["devNote"] = "开发态走 localStorage 模拟，不会真写盘";
  return out;
}

}  // namespace

// manifestsFor is called per invocation of fs.migrateLibraryTo with that call's Context, not once
// at registration.
void registerFsCommands(core::CommandTable& t, ManifestHooksFor manifestsFor) {
  // Registered before fs.getStorageLocation and fs.resetLibraryPathToDefault, whose results name
  // it; message is optional because only the reset command sets it.
  t.defineType("StorageLocation", object({req("activePath", string()), req("defaultPath", string()),
                                          req("hostPresent", boolean()), req("resetDisabled", boolean()),
                                          req("resetConfirmText", string()), opt("devNote", string()),
                                          opt("message", string())}));
  t.add({"fs.ensureDir", "Creates a folder with its missing parents", object({req("path", writePath())}), null()},
        [](Context& c, const Json& a) {
          callerFiles(c).ensureDir(requireString(a, "path"));
          return Json(nullptr);
        });
  // A missing file yields null instead of an error, following the readText contract.
  t.add({"fs.fsReadText", "A text file's content, or null when it does not exist", object({req("path", readPath())}),
         nullable(string())},
        [](Context& c, const Json& a) {
          auto text = callerFiles(c).readText(requireString(a, "path"));
          return text ? Json(*text) : Json(nullptr);
        });
  t.add({"fs.fsWriteText", "Replaces a text file durably", object({req("path", writePath()), req("text", string())}), null()},
        [](Context& c, const Json& a) {
          callerFiles(c).writeText(requireString(a, "path"), requireString(a, "text"));
          return Json(nullptr);
        });
  t.add({"fs.fsRemove", "Removes a file (nothing when it does not exist)", object({req("path", writePath())}), null()},
        [](Context& c, const Json& a) {
          callerFiles(c).remove(requireString(a, "path"));
          return Json(nullptr);
        });
  t.add({"fs.fsRemoveTree", "Removes a folder with everything in it", object({req("path", writePath())}), null()},
        [](Context& c, const Json& a) {
          callerFiles(c).removeTree(requireString(a, "path"));
          return Json(nullptr);
        });
  t.add({"fs.fsListFiles", "Names directly inside a folder", object({req("path", readPath())}), array(string())},
        [](Context& c, const Json& a) { return Json(callerFiles(c).listFiles(requireString(a, "path"))); });
  t.add({"fs.fsMove", "Moves a file or folder", object({req("from", writePath()), req("to", writePath())}), null()},
        [](Context& c, const Json& a) {
          callerFiles(c).move(requireString(a, "from"), requireString(a, "to"));
          return Json(nullptr);
        });
  t.add({"fs.fsStat", "Size and kind of a path, or null when it does not exist", object({req("path", readPath())}),
         nullable(object({req("size", integer()), req("isFile", boolean())}))},
        [](Context& c, const Json& a) {
          // Only size and isFile are returned; isDirectory and mtimeNs of FileStat are dropped
          // from this result.
          auto st = callerFiles(c).stat(requireString(a, "path"));
          return st ? Json{{"size", st->size}, {"isFile", st->isFile}} : Json(nullptr);
        });
  t.add({"fs.fsExists", "Whether a path exists", object({req("path", readPath())}), boolean()},
        [](Context& c, const Json& a) { return Json(callerFiles(c).exists(requireString(a, "path"))); });
  // Pure string operation on the argument: the path shape is a plain string, so no access check
  // applies and nothing on disk is consulted.
  t.add({"fs.parentDir", "The folder part of a path", object({req("path", string())}), string()},
        [](Context&, const Json& a) { return Json(parentDir(requireString(a, "path"))); });

  t.add({"fs.resolveDefaultLibraryPath", "The default library folder of the signed-in account", object({}), string()},
        [](Context& c, const Json&) { return Json(c.location.resolveDefaultLibraryPath()); });
  t.add({"fs.getDefaultLibraryPath", "The default library folder (or a sentinel without an account)", object({}), string()},
        [](Context& c, const Json&) { return Json(c.location.getDefaultLibraryPath()); });
  t.add({"fs.getAccountLibraryPath", "The library folder of an account", object({req("userId", string())}), string()},
        [](Context& c, const Json& a) { return Json(c.location.getAccountLibraryPath(requireString(a, "userId"))); });
  t.add({"fs.getLegacyLibraryPath", "The library folder of earlier versions", object({}), string()},
        [](Context& c, const Json&) { return Json(c.location.getLegacyLibraryPath()); });
  t.add({"fs.getActiveLibraryPath", "The library folder in use", object({}), string()},
        [](Context& c, const Json&) { return Json(c.location.getActiveLibraryPath()); });
  t.add({"fs.normalizeToLibraryPath", "A picked folder as the library folder inside it", object({req("path", string())}), string()},
        [](Context&, const Json& a) { return Json(normalizeToLibraryPath(requireString(a, "path"))); });
  // Resolves first, then returns what was remembered, so the result is whatever
  // initCachedLibraryPath stored.
  t.add({"fs.initCachedLibraryPath", "Resolves and remembers the library folder in use", object({}), string()},
        [](Context& c, const Json&) {
          c.location.initCachedLibraryPath();
          return Json(c.location.getCachedLibraryPath());
        });
  t.add({"fs.getCachedLibraryPath", "The remembered library folder", object({}), string()},
        [](Context& c, const Json&) { return Json(c.location.getCachedLibraryPath()); });
  t.add({"fs.pickCustomLibraryPath", "Asks the user for a folder to hold the library; null when cancelled", object({}),
         nullable(string())},
        [](Context& c, const Json&) {
          // Without a host or a dialog implementation the command answers null, the same as a
          // cancelled pick.
          if (!c.hostPresent || c.dialogs == nullptr) return Json(nullptr);
          PickOptions options;
          options.title = "Select Tessaron library directory";
          options.directory = true;
          // A picked folder becomes the library's parent; where the dialogs are a GrantingDialogs
          // wrapper, recursive makes the grant cover the whole tree under it rather than the
          // folder alone.
          options.recursive = true;
          auto picked = c.dialogs->pick(options);
          // A pick with no entries is treated as cancelled; otherwise only the first entry is
          // used.
          if (!picked || picked->empty()) return Json(nullptr);
          return Json(picked->front());
        });
  t.add({"fs.migrateLibraryTo", "Moves the library in use into a picked folder",
         object({req("pickedParent", string()), opt("oldPath", string())}),
         object({req("fileCount", integer()), req("totalBytes", integer()), req("newPath", string())})},
        [manifestsFor](Context& c, const Json& a) {
          const auto pickedParent = requireString(a, "pickedParent");
          // oldPath is optional; an empty value skips the active-library check below.
          const auto oldPath = optionalString(a, "oldPath");
          // Relocation ends by removing the old folder: it may only ever be the library in
          // use, never a folder a caller names.
          if (!oldPath.empty() && withoutTrailingSlashes(oldPath) != withoutTrailingSlashes(c.location.getActiveLibraryPath()))
            fail("只能迁移当前正在使用的档案库：" + oldPath);
          // The check is made on the library folder inside the picked parent, the folder migration
          // actually writes, not on the parent itself.
          if (c.checkPath) c.checkPath(normalizeToLibraryPath(pickedParent), PathAccess::Write);
          // Relocation rewrites the whole library: nothing else may write it meanwhile.
          auto lock = c.locks.lock(withoutTrailingSlashes(oldPath));
          // Runs while the lock is held; the lock is released when `lock` goes out of scope after
          // the result is built.
          auto r = migrateLibraryTo(c.files, c.location, c.clock, manifestsFor(c), pickedParent, oldPath);
          return Json{{"fileCount", r.fileCount}, {"totalBytes", r.totalBytes}, {"newPath", r.newPath}};
        });

  // The storage-location card of the settings screen.
  t.add({"fs.getStorageLocation", "The storage-location card: paths and texts", object({}), named("StorageLocation")},
        [](Context& c, const Json&) { return storageLocation(c); });
  // The confirmation text shows the normalized library folder, so the user sees the exact
  // destination rather than the folder they picked.
  t.add({"fs.migrationConfirmText", "The question asked before moving the library", object({req("pickedParent", string())}),
         string()},
        [](Context&, const Json& a) {
          return Json("将把现有数据迁移到：\n" + normalizeToLibraryPath(requireString(a, "pickedParent")) + "\n\n继续？");
        });
  t.add({"fs.migrationDoneText", "The notice after the library was moved",
         object({req("fileCount", integer()), req("newPath", string())}), string()},
        [](Context&, const Json& a) {
          // fileCount is read as a long long and formatted with std::to_string, so it must be an
          // integer in the arguments.
          const auto count = requireField(a, "fileCount").get<long long>();
          return Json("迁移完成： " + std::to_string(count) + " 个文件 → " + requireString(a, "newPath"));
        });
  t.add({"fs.resetLibraryPathToDefault", "Goes back to the default library folder", object({}), named("StorageLocation")},
        [](Context& c, const Json&) {
          // Clearing the setting makes the default the active library for later lookups.
          c.location.setLibraryPathSetting(std::nullopt);
          try {
            // A failure to re-resolve is swallowed so the pages-changed event and the card are
            // still produced; the card then shows the fallback placeholder if the default cannot
            // be resolved.
            c.location.initCachedLibraryPath();
          } catch (...) {
          }
          // Published before building the card so listeners reload pages from the library now in
          // use.
          c.events.publish(kPagesChanged, Json{{"reason", "updated"}});
          auto info = storageLocation(c);
          info["message"] = "已切回默认路径(立即生效，列表已刷新)";
          return info;
        });
}

}  // namespace tessaron::fs
