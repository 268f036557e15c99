/*
 * Registers the host.* command handlers on a command table, grouped into path helpers, scoped file
 * operations, native dialogs and system actions. Each handler receives the command's JSON
 * arguments. Every file operation first passes its path through the shared FileScope with the
 * access it needs, so a refused path fails before any file is touched. Dialog handlers add what
 * the user picks to that scope, which is what later lets file commands reach those paths. Handlers
 * capture the HostServices by reference, which is why it must outlive the table.
 */
#include "host/host_commands.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>

#include "app/core/command_error.h"
#include "app/core/version.h"
#include "app/fs/dialogs.h"
#include "host/file_scope.h"
#include "host/opener.h"

namespace tessaron::host {

using core::Context;
using core::requireString;
using Access = FileScope::Access;
namespace fsys = std::filesystem;

namespace {

// Missing or null means false; any other non-boolean value is a BadRequest (400) rather than being
// coerced.
bool optionalBool(const Json& a, const char* field) {
  if (!a.is_object() || !a.contains(field) || a[field].is_null()) return false;
  if (!a[field].is_boolean()) throw core::CommandError("BadRequest", std::string("argument must be a boolean: ") + field, 400);
  return a[field].get<bool>();
}

QString qpath(const std::string& p) { return QString::fromStdString(p); }

// Reads the string field and checks it against the scope; a refusal's message is passed to
// core::fail, so the caller sees the scope's own text.
std::string scoped(const HostServices& s, const Json& a, const char* field, Access access) {
  auto path = requireString(a, field);
  try {
    s.scope->require(path, access);
  } catch (const std::exception& e) {
    core::fail(e.what());
  }
  return path;
}

void writeWhole(const std::string& path, const QByteArray& data) {
  // Temporary file in the same folder, flushed, then renamed over the target.
  QSaveFile file(qpath(path));
  if (!file.open(QIODevice::WriteOnly)) core::fail("cannot write " + path + ": " + file.errorString().toStdString());
  file.write(data);
  // The target is replaced only when commit succeeds; on failure the temporary file is discarded
  // and the old content stays.
  if (!file.commit()) core::fail("cannot write " + path + ": " + file.errorString().toStdString());
}

QByteArray readWhole(const std::string& path) {
  QFile file(qpath(path));
  if (!file.open(QIODevice::ReadOnly)) core::fail("cannot read " + path + ": " + file.errorString().toStdString());
  return file.readAll();
}

// Absent or null filters give an empty list; each entry needs a name and an extensions array of
// strings.
std::vector<fs::FileFilter> filtersOf(const Json& a) {
  std::vector<fs::FileFilter> out;
  if (!a.is_object() || !a.contains("filters") || a["filters"].is_null()) return out;
  for (const auto& f : a["filters"]) {
    fs::FileFilter filter{requireString(f, "name"), {}};
    for (const auto& e : core::requireField(f, "extensions")) filter.extensions.push_back(e.get<std::string>());
    out.push_back(std::move(filter));
  }
  return out;
}

// An omitted or empty array yields a single OK button. A string names a preset, e.g. "OkCancel"
// gives [OK, Cancel], and any other string is a BadRequest.
std::vector<std::string> buttonsOf(const Json& a) {
  if (!a.is_object() || !a.contains("buttons") || a["buttons"].is_null()) return {"OK"};
  const Json& b = a["buttons"];
  if (b.is_array()) {
    std::vector<std::string> labels;
    for (const auto& l : b) labels.push_back(l.get<std::string>());
    if (labels.empty()) labels.push_back("OK");
    return labels;
  }
  const auto kind = b.get<std::string>();
  if (kind == "Ok") return {"OK"};
  if (kind == "OkCancel") return {"OK", "Cancel"};
  if (kind == "YesNo") return {"Yes", "No"};
  throw core::CommandError("BadRequest", "unknown buttons: " + kind, 400);
}

void registerPathCommands(core::CommandTable& t, const HostServices& s) {
  t.add("host.version", [](Context&, const Json&) { return Json(core::kAppVersion); });
  t.add("host.appDataDir", [&s](Context&, const Json&) { return Json(s.appDataDir); });
  t.add("host.join", [](Context&, const Json& a) {
    // Segments are appended with path /=, so an absolute segment restarts the result: ["a", "/b"]
    // gives /b. There is no scope check, since nothing on disk is touched.
    const Json& parts = core::requireField(a, "paths");
    if (!parts.is_array() || parts.empty()) core::fail("join needs at least one path segment");
    fsys::path out;
    for (const auto& p : parts) out /= p.get<std::string>();
    return Json(out.make_preferred().string());
  });
  t.add("host.dirname", [](Context&, const Json& a) {
    const fsys::path p(requireString(a, "path"));
    // Fails for a bare name such as "a.txt", which has no parent, and for the root "/", whose
    // parent is itself; "/a/b" gives "/a".
    if (!p.has_parent_path() || p.parent_path() == p) core::fail("path has no parent folder: " + p.string());
    return Json(p.parent_path().string());
  });
}

void registerFileCommands(core::CommandTable& t, const HostServices& s) {
  t.add("host.exists", [&s](Context&, const Json& a) {
    // A path outside the scope fails instead of answering false.
    return Json(QFileInfo::exists(qpath(scoped(s, a, "path", Access::Read))));
  });
  t.add("host.mkdir", [&s](Context&, const Json& a) {
    const auto path = scoped(s, a, "path", Access::Write);
    // With recursive, mkpath also creates missing parents; otherwise mkdir needs the parent to
    // exist.
    const bool ok = optionalBool(a, "recursive") ? QDir().mkpath(qpath(path)) : QDir().mkdir(qpath(path));
    if (!ok) core::fail("cannot create folder " + path);
    return Json(nullptr);
  });
  t.add("host.readDir", [&s](Context&, const Json& a) {
    const auto path = scoped(s, a, "path", Access::Read);
    QDir dir(qpath(path));
    if (!dir.exists()) core::fail("no such folder: " + path);
    Json out = Json::array();
    // Hidden and system entries are listed too, sorted by name, without . and ..
    for (const auto& e : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                           QDir::Name))
      out.push_back({{"name", e.fileName().toStdString()}, {"isDirectory", e.isDir()}});
    return out;
  });
  t.add("host.readFile", [&s](Context&, const Json& a) {
    return Json(readWhole(scoped(s, a, "path", Access::Read)).toBase64().toStdString());
  });
  t.add("host.readTextFile", [&s](Context&, const Json& a) {
    // Invalid sequences become U+FFFD rather than failing the whole read.
    return Json(QString::fromUtf8(readWhole(scoped(s, a, "path", Access::Read))).toStdString());
  });
  t.add("host.writeFile", [&s](Context&, const Json& a) {
    const auto path = scoped(s, a, "path", Access::Write);
    // Decoding aborts on any invalid character, so a malformed payload is rejected as BadRequest
    // before the file is opened.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(requireString(a, "base64")),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw core::CommandError("BadRequest", "argument is not Base64: base64", 400);
    writeWhole(path, *decoded);
    return Json(nullptr);
  });
  t.add("host.writeTextFile", [&s](Context&, const Json& a) {
    writeWhole(scoped(s, a, "path", Access::Write), QByteArray::fromStdString(requireString(a, "text")));
    return Json(nullptr);
  });
  t.add("host.remove", [&s](Context&, const Json& a) {
    const auto path = scoped(s, a, "path", Access::Write);
    const QFileInfo info(qpath(path));
    // A dangling symbolic link does not exist but is still a link, so it can still be removed.
    if (!info.exists() && !info.isSymLink()) core::fail("no such file or folder: " + path);
    bool ok = false;
    // A link to a folder is removed as a file, so recursion never follows a link into its target.
    if (info.isDir() && !info.isSymLink())
      ok = optionalBool(a, "recursive") ? QDir(qpath(path)).removeRecursively() : QDir().rmdir(qpath(path));
    else
      ok = QFile::remove(qpath(path));
    if (!ok) core::fail("cannot remove " + path);
    return Json(nullptr);
  });
  t.add("host.rename", [&s](Context&, const Json& a) {
    // Both ends need Write access, so moving a file out of or into the scope is refused.
    const auto from = scoped(s, a, "from", Access::Write);
    const auto to = scoped(s, a, "to", Access::Write);
    std::error_code ec;
    fsys::rename(from, to, ec);
    if (ec) core::fail("cannot rename " + from + " to " + to + ": " + ec.message());
    return Json(nullptr);
  });
  t.add("host.stat", [&s](Context&, const Json& a) {
    const auto path = scoped(s, a, "path", Access::Read);
    const QFileInfo info(qpath(path));
    if (!info.exists()) core::fail("no such file or folder: " + path);
    return Json{{"size", info.size()}, {"isFile", info.isFile()}, {"isDirectory", info.isDir()}};
  });
}

void registerDialogCommands(core::CommandTable& t, const HostServices& s) {
  t.add("host.pick", [&s](Context& c, const Json& a) {
    // Without dialogs, or when the user cancels or picks nothing, the result is null and nothing
    // is granted.
    if (c.dialogs == nullptr) return Json(nullptr);
    fs::PickOptions o;
    o.title = core::optionalString(a, "title");
    o.directory = optionalBool(a, "directory");
    o.multiple = optionalBool(a, "multiple");
    o.recursive = optionalBool(a, "recursive");
    o.filters = filtersOf(a);
    auto picked = c.dialogs->pick(o);
    if (!picked || picked->empty()) return Json(nullptr);
    // Each picked path joins the scope before the reply, so later file commands on it pass the
    // scope check.
    for (const auto& p : *picked) {
      if (o.directory)
        s.scope->grantFolder(p, o.recursive);
      else
        s.scope->grantFile(p);
    }
    // With multiple the whole array is returned; otherwise only the first picked path.
    return o.multiple ? Json(*picked) : Json(picked->front());
  });
  t.add("host.save", [&s](Context& c, const Json& a) {
    if (c.dialogs == nullptr) return Json(nullptr);
    auto chosen = c.dialogs->save(core::optionalString(a, "title"), core::optionalString(a, "defaultPath"), filtersOf(a));
    if (!chosen) return Json(nullptr);
    // The chosen file is granted even if it does not exist yet, so host.writeFile can then create
    // it.
    s.scope->grantFile(*chosen);
    return Json(*chosen);
  });
  t.add("host.message", [](Context& c, const Json& a) {
    const auto text = requireString(a, "message");
    // Buttons are parsed before the dialogs check, so a bad buttons value is reported as
    // BadRequest even when no dialogs exist.
    const auto buttons = buttonsOf(a);
    if (c.dialogs == nullptr) core::fail("no dialogs are available");
    return Json(c.dialogs->message(text, core::optionalString(a, "title", core::kWindowTitle),
                                   core::optionalString(a, "kind", "info"), buttons));
  });
}

void registerSystemCommands(core::CommandTable& t, const HostServices& s) {
  t.add("host.openUrl", [&s](Context&, const Json& a) {
    try {
      s.opener->openUrl(requireString(a, "url"));
    } catch (const core::CommandError&) {
      throw;
    } catch (const std::exception& e) {
      core::fail(e.what());
    }
    return Json(nullptr);
  });
  t.add("host.openPath", [&s](Context&, const Json& a) {
    // Open access comes only from the openAndServe roots, not from picked files.
    const auto path = scoped(s, a, "path", Access::Open);
    try {
      s.opener->openPath(path);
    } catch (const std::exception& e) {
      core::fail(e.what());
    }
    return Json(nullptr);
  });
  t.add("host.restart", [&s](Context&, const Json&) {
    s.restart();
    return Json(nullptr);
  });
  t.add("host.open_legal_window", [&s](Context&, const Json& a) {
    const auto label = requireString(a, "label");
    const auto url = requireString(a, "url");
    const auto title = requireString(a, "title");
    try {
      s.openLegalWindow(label, url, title);
    } catch (const std::exception& e) {
      core::fail(e.what());
    }
    return Json(nullptr);
  });
}

}  // namespace

void registerHostCommands(core::CommandTable& t, const HostServices& s) {
  registerPathCommands(t, s);
  registerFileCommands(t, s);
  registerDialogCommands(t, s);
  registerSystemCommands(t, s);
}

}  // namespace tessaron::host
