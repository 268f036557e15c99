/*
 * Registers the host.* commands: path helpers built on std::filesystem, file operations on the
 * caller's file system, and native dialogs. The file commands all go through callerFiles(c) and,
 * unlike the fs.* equivalents, turn a missing path into an error instead of null or a no-op. The
 * dialog commands return null when no dialog implementation is present or the user cancels, except
 * host.message, which fails. filtersOf and buttonsOf turn optional JSON arguments into the dialog
 * types with fixed defaults.
 */
#include "app/fs/host_file_commands.h"

#include <algorithm>
#include <filesystem>

#include "app/core/base64.h"
#include "app/core/command_error.h"
#include "app/core/version.h"
#include "app/fs/dialogs.h"
#include "app/fs/file_system.h"

namespace tessaron::fs {

using namespace core;
using core::string;

namespace {

namespace fsys = std::filesystem;

Shape readPath() { return path(PathAccess::Read); }
Shape writePath() { return path(PathAccess::Write); }

// Each filter is a name with a list of extensions, mirroring FileFilter.
Shape filtersShape() { return array(object({req("name", string()), req("extensions", array(string()))})); }

// Absent or null "filters" yields an empty list; each entry is copied into a FileFilter by name
// and extensions.
std::vector<FileFilter> filtersOf(const Json& a) {
  std::vector<FileFilter> out;
  if (!a.contains("filters") || a["filters"].is_null()) return out;
  for (const auto& f : a["filters"]) {
    FileFilter filter{f["name"].get<std::string>(), {}};
    for (const auto& e : f["extensions"]) filter.extensions.push_back(e.get<std::string>());
    out.push_back(std::move(filter));
  }
  return out;
}

// Absent or null gives {"OK"}; an array is used as the labels, an empty one becoming {"OK"}; a
// string maps "OkCancel" to {"OK","Cancel"}, "YesNo" to {"Yes","No"} and anything else, "Ok"
// included, to {"OK"}.
std::vector<std::string> buttonsOf(const Json& a) {
  if (!a.contains("buttons") || a["buttons"].is_null()) return {"OK"};
  const Json& b = a["buttons"];
  if (b.is_array()) {
    std::vector<std::string> labels;
    for (const auto& l : b) labels.push_back(l.get<std::string>());
    if (labels.empty()) labels.push_back("OK");
    return labels;
  }
  const auto kind = b.get<std::string>();
  if (kind == "OkCancel") return {"OK", "Cancel"};
  if (kind == "YesNo") return {"Yes", "No"};
  return {"OK"};
}

void registerPathCommands(CommandTable& t) {
  t.add({"host.join", "Path segments joined with the system's separator",
         object({req("paths", array(string()))}), string()},
        [](Context&, const Json& a) {
          const Json& parts = a["paths"];
          // At least one segment is required; with none there is nothing to join.
          if (parts.empty()) fail("join needs at least one path segment");
          fsys::path out;
          // std::filesystem's /= replaces the result when a segment is absolute, so ["a", "/x"]
          // gives "/x"; ["a", "b"] gives "a/b" before separators are made native.
          for (const auto& p : parts) out /= p.get<std::string>();
          return Json(out.make_preferred().string());
        });
  t.add({"host.dirname", "The folder part of a path", object({req("path", string())}), string()},
        [](Context&, const Json& a) {
          const fsys::path p(requireString(a, "path"));
          // Fails for a bare name such as "b.txt" (no parent) and for a root such as "/", whose
          // parent is itself; "/a/b.txt" gives "/a".
          if (!p.has_parent_path() || p.parent_path() == p) fail("path has no parent folder: " + p.string());
          return Json(p.parent_path().string());
        });
}

void registerFileCommands(CommandTable& t) {
  t.add({"host.exists", "Whether a path exists", object({req("path", readPath())}), boolean()},
        [](Context& c, const Json& a) { return Json(callerFiles(c).exists(requireString(a, "path"))); });
  t.add({"host.mkdir", "Creates a folder (with missing parents)", object({req("path", writePath()), opt("recursive", boolean())}),
         null()},
        [](Context& c, const Json& a) {
          callerFiles(c).ensureDir(requireString(a, "path"));
          return Json(nullptr);
        });
  t.add({"host.readDir", "The entries directly inside a folder",
         object({req("path", readPath())}), array(object({req("name", string()), req("isDirectory", boolean())}))},
        [](Context& c, const Json& a) {
          const auto folder = requireString(a, "path");
          auto& files = callerFiles(c);
          // Checked first so a file or a missing path fails with "no such folder" instead of
          // whatever listFiles does with it.
          const auto st = files.stat(folder);
          if (!st || !st->isDirectory) fail("no such folder: " + folder);
          auto names = files.listFiles(folder);
          // Sorted so the listing order does not depend on the back end.
          std::sort(names.begin(), names.end());
          Json out = Json::array();
          for (const auto& name : names) {
            bool isDirectory = false;
            try {
              const auto entry = files.stat(joinPath(folder, name));
              // An entry that has vanished since listing (stat gives nullopt) is reported as not a
              // folder.
              isDirectory = entry && entry->isDirectory;
            } catch (const CommandError&) {
              // A link leading out of the scope is listed but not followed.
            }
            out.push_back({{"name", name}, {"isDirectory", isDirectory}});
          }
          return out;
        });
  t.add({"host.readFile", "A whole file as Base64", object({req("path", readPath())}), string()},
        [](Context& c, const Json& a) {
          const auto path = requireString(a, "path");
          auto bytes = callerFiles(c).readBytes(path);
          // readBytes gives nullopt for a missing file, which becomes an error here.
          if (!bytes) fail("cannot read " + path + ": no such file");
          return Json(toBase64(*bytes));
        });
  t.add({"host.readTextFile", "A whole file as UTF-8 text", object({req("path", readPath())}), string()},
        [](Context& c, const Json& a) {
          const auto path = requireString(a, "path");
          auto text = callerFiles(c).readText(path);
          if (!text) fail("cannot read " + path + ": no such file");
          return Json(std::move(*text));
        });
  t.add({"host.writeFile", "Replaces a file with bytes given as Base64",
         object({req("path", writePath()), req("base64", string())}), null()},
        [](Context& c, const Json& a) {
          // Decoded before the file is touched, so a malformed Base64 argument leaves the target
          // untouched and is reported as BadRequest with status 400.
          auto bytes = fromBase64(requireString(a, "base64"));
          if (!bytes) throw CommandError("BadRequest", "argument is not Base64: base64", 400);
          callerFiles(c).writeBytes(requireString(a, "path"), *bytes);
          return Json(nullptr);
        });
  t.add({"host.writeTextFile", "Replaces a file with UTF-8 text", object({req("path", writePath()), req("text", string())}),
         null()},
        [](Context& c, const Json& a) {
          callerFiles(c).writeText(requireString(a, "path"), requireString(a, "text"));
          return Json(nullptr);
        });
  t.add({"host.remove", "Removes a file, or a folder (with its contents when recursive)",
         object({req("path", writePath()), opt("recursive", boolean())}), null()},
        [](Context& c, const Json& a) {
          const auto path = requireString(a, "path");
          auto& files = callerFiles(c);
          const auto st = files.stat(path);
          // Unlike fs.fsRemove, a missing path is an error here.
          if (!st) fail("no such file or folder: " + path);
          // removeTree is used only for a folder with recursive set; otherwise the path goes to
          // remove.
          if (st->isDirectory && optionalBool(a, "recursive"))
            files.removeTree(path);
          else
            files.remove(path);
          return Json(nullptr);
        });
  t.add({"host.rename", "Moves a file or folder", object({req("from", writePath()), req("to", writePath())}), null()},
        [](Context& c, const Json& a) {
          callerFiles(c).move(requireString(a, "from"), requireString(a, "to"));
          return Json(nullptr);
        });
  t.add({"host.stat", "Size and kind of a path", object({req("path", readPath())}),
         object({req("size", integer()), req("isFile", boolean()), req("isDirectory", boolean())})},
        [](Context& c, const Json& a) {
          const auto path = requireString(a, "path");
          const auto st = callerFiles(c).stat(path);
          // A missing path fails here, where fs.fsStat answers null.
          if (!st) fail("no such file or folder: " + path);
          return Json{{"size", st->size}, {"isFile", st->isFile}, {"isDirectory", st->isDirectory}};
        });
}

void registerDialogCommands(CommandTable& t) {
  t.add({"host.pick", "Asks the user for files or folders; null when cancelled",
         object({opt("title", string()), opt("directory", boolean()), opt("multiple", boolean()),
                 opt("recursive", boolean()), opt("filters", filtersShape())}),
         unionOf({string(), array(string()), null()})},
        [](Context& c, const Json& a) {
          // No dialog implementation gives null, indistinguishable from a cancel.
          if (c.dialogs == nullptr) return Json(nullptr);
          PickOptions o;
          o.title = optionalString(a, "title");
          o.directory = optionalBool(a, "directory");
          o.multiple = optionalBool(a, "multiple");
          o.recursive = optionalBool(a, "recursive");
          o.filters = filtersOf(a);
          auto picked = c.dialogs->pick(o);
          // An empty pick is treated as cancelled.
          if (!picked || picked->empty()) return Json(nullptr);
          // With multiple set the whole list is returned; otherwise only the first path, as a
          // plain string.
          return o.multiple ? Json(*picked) : Json(picked->front());
        });
  t.add({"host.save", "Asks the user where to save; null when cancelled",
         object({opt("title", string()), opt("defaultPath", string()), opt("filters", filtersShape())}), nullable(string())},
        [](Context& c, const Json& a) {
          if (c.dialogs == nullptr) return Json(nullptr);
          auto chosen = c.dialogs->save(optionalString(a, "title"), optionalString(a, "defaultPath"), filtersOf(a));
          return chosen ? Json(*chosen) : Json(nullptr);
        });
  t.add({"host.message", "A native message box; the label of the pressed button",
         object({req("message", string()), opt("title", string()), opt("kind", oneOf({"info", "warning", "error"})),
                 opt("buttons", unionOf({oneOf({"Ok", "OkCancel", "YesNo"}), array(string())}))}),
         string()},
        [](Context& c, const Json& a) {
          const auto text = requireString(a, "message");
          // Buttons are parsed and the message read before the dialogs check, so argument errors
          // are reported even without dialogs.
          const auto buttons = buttonsOf(a);
          if (c.dialogs == nullptr) fail("no dialogs are available");
          // Title defaults to kWindowTitle and kind to "info" when not given.
          return Json(c.dialogs->message(text, optionalString(a, "title", kWindowTitle), optionalString(a, "kind", "info"),
                                         buttons));
        });
}

}  // namespace

// Registers path helpers, then file operations, then dialogs; the three groups use distinct
// command names.
void registerHostFileCommands(CommandTable& t) {
  registerPathCommands(t);
  registerFileCommands(t);
  registerDialogCommands(t);
}

}  // namespace tessaron::fs
