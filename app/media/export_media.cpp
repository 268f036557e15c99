/*
 * Copies the media that a page document uses into an export folder and rewrites image values to
 * the copied names. copyMediaForExport walks the document's ops, classifies each video and image
 * embed, and routes it through a Copier. The Copier writes through the ExportTarget and records
 * each name in both the export-wide alreadyCopied set and this call's copied list, so a name
 * shared by several pages or embeds is written once. countExportedMediaNames counts the same plain
 * media references without copying anything.
 */
#include "app/media/export_media.h"

#include <sys/stat.h>

#include "app/content/delta.h"
#include "app/content/media_address.h"
#include "app/core/log.h"
#include "app/fs/file_system.h"
#include "app/media/image_values.h"
#include "app/media/media_store.h"

namespace tessaron::media {

namespace {

// Uses lstat rather than stat, so a symbolic link in the media folder is refused instead of
// followed.
bool isRegularFileNoLink(const std::string& path) {
  struct ::stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class Copier {
 public:
  Copier(core::Context& ctx, const std::string& library, ExportTarget& target, const std::string& mediaFolder,
         std::set<std::string>& alreadyCopied, ExportedMedia& out)
      : ctx_(ctx), libraryMedia_(mediaDirOf(library)), target_(target), folder_(mediaFolder), copied_(alreadyCopied), out_(out) {}

  // Copies the library's file `name`; false when it is not there.
  bool fromLibrary(const std::string& name) {
    if (!content::isMediaFileName(name)) return false;
    // A name already copied in this export is reported as present without touching the disk.
    if (copied_.count(name)) return true;
    const std::string source = fs::joinPath(libraryMedia_, name);
    // With a host present, the file is copied by path; otherwise its bytes are read through the
    // context's files and written out.
    if (ctx_.hostPresent) {
      if (!isRegularFileNoLink(source)) return false;
      target_.copyFile(source, folder_ + "/" + name);
    } else {
      auto bytes = ctx_.files.readBytes(source);
      if (!bytes) return false;
      target_.writeBytes(folder_ + "/" + name, *bytes);
    }
    done(name);
    return true;
  }

  void bytes(const std::string& name, const std::vector<std::uint8_t>& data) {
    if (copied_.count(name)) return;
    target_.writeBytes(folder_ + "/" + name, data);
    done(name);
  }

 private:
  void done(const std::string& name) {
    copied_.insert(name);
    out_.copied.push_back(name);
  }

  core::Context& ctx_;
  std::string libraryMedia_;
  ExportTarget& target_;
  std::string folder_;
  std::set<std::string>& copied_;
  ExportedMedia& out_;
};

// The name of a "media/<name>" reference whose name is plain (non-empty, no "/", no "..").
std::optional<std::string> plainLocalName(const std::string& value) {
  // For example, "media/ab.png" gives "ab.png", while "media/a/b.png", "media/" and "media/..x"
  // give nothing.
  if (!value.starts_with("media/")) return std::nullopt;
  const std::string name = value.substr(6);
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return std::nullopt;
  return name;
}

}  // namespace

ExportedMedia copyMediaForExport(core::Context& ctx, const Json& doc, const std::string& library, ExportTarget& target,
                                 const std::string& mediaFolder, std::set<std::string>& alreadyCopied) {
  ExportedMedia out;
  out.doc = doc;
  Copier copier(ctx, library, target, mediaFolder, alreadyCopied, out);
  // A document without an ops array comes back as an unchanged copy.
  if (!out.doc.is_object() || !out.doc.contains("ops") || !out.doc["ops"].is_array()) return out;
  for (Json& op : out.doc["ops"]) {
    if (!op.is_object() || !op.contains("insert") || !op["insert"].is_object()) continue;
    Json& insert = op["insert"];
    std::string preview;
    try {
      if (auto video = content::videoValueOf(insert)) {
        preview = valuePreview(video->path);
        const auto name = plainLocalName(video->path);
        if (name && !copier.fromLibrary(*name)) out.missing.push_back(preview);
        // Video paths are never rewritten. A path that is not a plain media reference is neither
        // copied nor reported missing.
        continue;
      }
      auto image = insert.find("image");
      if (image == insert.end() || !image->is_string() || content::isPdfEmbed(insert)) continue;
      const std::string value = image->get<std::string>();
      preview = valuePreview(value);
      switch (classifyImageValue(value)) {
        case ImageValueKind::kLocal: {
          const auto name = plainLocalName(value);
          if (!name || !copier.fromLibrary(*name)) out.missing.push_back(preview);
          break;
        }
        case ImageValueKind::kAsset: {
          const auto path = assetPathOf(value);
          // An asset value is tried first as a library file of the same name, and only then read
          // from its own path through the caller's files. Either success rewrites the value to the
          // media reference.
          const auto name = path ? plainFileNameOf(*path) : std::nullopt;
          if (!name) {
            out.missing.push_back(preview);
          } else if (copier.fromLibrary(*name)) {
            *image = "media/" + *name;
          } else if (auto bytes = core::callerFiles(ctx).readBytes(*path); bytes && name->find('/') == std::string::npos) {
            copier.bytes(*name, *bytes);
            *image = "media/" + *name;
          } else {
            out.missing.push_back(preview);
          }
          break;
        }
        case ImageValueKind::kData: {
          auto data = parseDataImage(value);
          if (!data) {
            out.missing.push_back("data:image(无法解析)");
            break;
          }
          // Naming the file by the SHA-256 of its bytes makes identical data images share one
          // file, which the copied set then writes only once.
          const std::string name = sha256Hex(data->bytes) + "." + data->extension;
          copier.bytes(name, data->bytes);
          *image = "media/" + name;
          break;
        }
        case ImageValueKind::kExternal:
          break;
      }
    } catch (const std::exception&) {
      // preview is still empty if the exception came before it was set.
      out.missing.push_back(preview);
    }
  }
  if (!out.missing.empty()) {
    std::string list;
    for (const auto& m : out.missing) list += "\n  " + m;
    core::logWarning("[markdownExport] 未找到的媒体文件:" + list);
  }
  return out;
}

std::size_t countExportedMediaNames(const Json& doc) {
  std::set<std::string> names;
  // The set counts a name used by several embeds only once. Asset and data image values are not
  // counted, since they are not media references until copyMediaForExport rewrites them.
  for (const Json& op : content::opsOf(doc)) {
    if (!op.is_object() || !op.contains("insert") || !op["insert"].is_object()) continue;
    const Json& insert = op["insert"];
    std::optional<std::string> name;
    if (auto video = content::videoValueOf(insert)) {
      name = plainLocalName(video->path);
    } else if (auto image = insert.find("image"); image != insert.end() && image->is_string() && !content::isPdfEmbed(insert)) {
      name = plainLocalName(image->get<std::string>());
    }
    if (name) names.insert(*name);
  }
  return names.size();
}

}  // namespace tessaron::media
