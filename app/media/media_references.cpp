/*
 * Finds which media files the pages refer to. referencedMediaNames scans the inserts of one delta.
 * referencedMediaOfLibrary runs it over each JSON page file in the pages and trash folders and
 * returns the union as a sorted set of "media/..." references.
 */
#include "app/media/media_references.h"

#include <unordered_set>

#include "app/content/delta.h"
#include "app/fs/file_system.h"
#include "app/store/library_files.h"

namespace tessaron::media {

namespace {

// Returns the string "path" of an embed object such as {"pdf": {"path": ...}}, or nullptr when any
// level is missing or has another type.
const Json* pathOf(const Json& insert, const char* key) {
  auto it = insert.find(key);
  if (it == insert.end() || !it->is_object()) return nullptr;
  auto path = it->find("path");
  return path != it->end() && path->is_string() ? &*path : nullptr;
}

// Page files are parsed only when they can hold a reference at all. A reference
// always spells "media"; JSON could hide it only behind \u escapes, so a file with
// neither is skipped unparsed (most pages of a large library have no media).
bool mayReferenceMedia(const std::string& text) {
  return text.find("media") != std::string::npos || text.find("\\u") != std::string::npos;
}

}  // namespace

// Only strings starting with "media/" count: plain text inserts, image values, and the paths of
// pdf and localVideo embeds. Each name is kept once, in the order first seen, so an image and a
// pdf embed both naming media/x.png give one entry.
std::vector<std::string> referencedMediaNames(const Json& doc) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  auto add = [&](const Json* value) {
    if (value == nullptr || !value->is_string()) return;
    const auto& s = value->get_ref<const std::string&>();
    if (s.starts_with("media/") && seen.insert(s).second) out.push_back(s);
  };
  for (const Json& op : content::opsOf(doc)) {
    if (!op.is_object()) continue;
    auto insert = op.find("insert");
    if (insert == op.end()) continue;
    if (insert->is_string()) {
      add(&*insert);
    } else if (insert->is_object()) {
      if (auto image = insert->find("image"); image != insert->end()) add(&*image);
      add(pathOf(*insert, "pdf"));
      add(pathOf(*insert, "localVideo"));
    }
  }
  return out;
}

std::set<std::string> referencedMediaOfLibrary(core::Context& ctx, const std::string& library) {
  std::set<std::string> referenced;
  // Trashed pages are scanned too, so the media they use stay referenced.
  for (const std::string& folder : {store::pagesDirOf(library), store::trashDirOf(library)}) {
    if (!ctx.files.exists(folder)) continue;
    for (const std::string& name : ctx.files.listFiles(folder)) {
      if (!store::isJsonName(name)) continue;
      std::optional<std::string> text;
      // A page that cannot be read or parsed is skipped and adds no references.
      try {
        text = ctx.files.readText(fs::joinPath(folder, name));
      } catch (const std::exception&) {
        continue;
      }
      if (!text || !mayReferenceMedia(*text)) continue;
      const auto record = store::parseFileText(*text);
      if (!record || !record->is_object()) continue;
      auto content = record->find("content");
      if (content == record->end() || !content->is_object()) continue;
      auto delta = content->find("delta");
      if (delta == content->end()) continue;
      for (auto& ref : referencedMediaNames(*delta)) referenced.insert(std::move(ref));
    }
  }
  return referenced;
}

}  // namespace tessaron::media
