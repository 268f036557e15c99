/*
 * Registers the media commands in a command table, together with the result types they refer to by
 * name. Each command reads its JSON arguments and calls the media functions. Images, PDFs and
 * videos arrive as a Base64 string or as a caller path read through callerFiles. PDF storing and
 * the dialog-driven library export run as jobs and return the job id. The dialog commands return
 * null when no native dialogs are set. Argument errors are raised as CommandError with the name
 * BadRequest and status 400, while read failures go through fail.
 */
#include "app/media/media_commands.h"

#include "app/core/base64.h"
#include "app/core/command_error.h"
#include "app/core/jobs.h"
#include "app/fs/dialogs.h"
#include "app/fs/file_system.h"
#include "app/media/attachment_names.h"
#include "app/media/image_insertion.h"
#include "app/media/markdown_export_flows.h"
#include "app/media/media_usage.h"
#include "app/media/orphan_media.h"
#include "app/media/pdf_attachment.h"
#include "app/media/pdf_text.h"
#include "app/media/video_attachment.h"

namespace tessaron::media {

using namespace core;
using core::string;

namespace {

// Decodes the required "base64" argument. Text that is not Base64 is refused with BadRequest
// instead of giving empty bytes.
std::vector<std::uint8_t> decodeBytes(const Json& args) {
  auto bytes = fromBase64(requireString(args, "base64"));
  if (!bytes) throw CommandError("BadRequest", "argument is not Base64: base64", 400);
  return std::move(*bytes);
}

// The bytes of a caller's file (a picked path, checked against the scope by its shape)
// or of the Base64 argument; exactly one must be given.
std::vector<std::uint8_t> fileOrBytes(Context& c, const Json& a) {
  // A null value counts as absent, so {"path": null, "base64": "..."} uses the bytes.
  const bool hasPath = a.contains("path") && !a["path"].is_null();
  const bool hasBytes = a.contains("base64") && !a["base64"].is_null();
  // Equal flags mean both or neither was given, and both cases are refused.
  if (hasPath == hasBytes) throw CommandError("BadRequest", "give either path or base64", 400);
  if (hasBytes) return decodeBytes(a);
  const std::string path = requireString(a, "path");
  // The path is read through callerFiles. A file that cannot be read fails with its path in the
  // message.
  auto bytes = callerFiles(c).readBytes(path);
  if (!bytes) fail("无法读取文件:" + path);
  return std::move(*bytes);
}

// A "name" argument is returned as given, whatever its type. Otherwise a name is derived from a
// string path, and null means there is no display name.
Json displayNameOf(const Json& a) {
  if (a.contains("name") && !a["name"].is_null()) return a["name"];
  if (a.contains("path") && a["path"].is_string()) {
    auto name = attachmentNameFromPath(a["path"].get<std::string>());
    return name ? Json(*name) : Json(nullptr);
  }
  return Json(nullptr);
}

// Opens a pick dialog with one filter and returns the first chosen path. No dialogs, a cancel and
// an empty selection all give nullopt.
std::optional<std::string> pickOne(Context& c, const std::string& title, const fs::FileFilter& filter) {
  if (c.dialogs == nullptr) return std::nullopt;
  fs::PickOptions options;
  options.title = title;
  options.filters = {filter};
  auto picked = c.dialogs->pick(options);
  if (!picked || picked->empty()) return std::nullopt;
  return picked->front();
}

Json optionalText(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

void registerMediaCommands(CommandTable& t) {
  // These types are defined before the commands, so the commands below can refer to them through
  // named().
  t.defineType("PdfTextResult", object({req("ok", boolean()), req("text", string()), req("pageCount", integer()),
                                        req("hasTextLayer", boolean()), opt("timedOut", boolean()), opt("error", string())}));
  t.defineType("PdfEmbedValue", object({req("path", string()), opt("pdfText", string()), opt("pdfPages", number()),
                                        opt("pdfBytes", number()), req("pdfScannable", boolean()),
                                        req("pdfTruncated", boolean()), opt("name", string())}));
  t.defineType("VideoEmbedValue", object({req("path", string()), opt("videoBytes", number()),
                                          opt("videoDurationSec", number()), opt("name", string())}));
  t.defineType("PdfAttachment", object({req("path", string()), req("embed", named("PdfEmbedValue")),
                                        req("extractOk", boolean()), req("extractError", nullable(string()))}));
  t.defineType("LibraryExportResult", object({req("dir", string()), req("pageCount", integer()),
                                              req("mediaCount", integer()), req("failed", array(string()))}));

  // True exactly when native dialogs are set on the context, which is also when the pick commands
  // can open a dialog.
  t.add({"media.nativePickers", "Whether files are chosen with native dialogs (else the page's own file chooser)",
         object({}), boolean()},
        [](Context& c, const Json&) { return Json(c.dialogs != nullptr); });
  t.add({"media.insertImage",
         "Checks an image chosen or pasted in the editor (type, size, content) and stores it; its reference",
         object({req("base64", string()), req("mediaType", string()), opt("fileName", string())}),
         object({req("path", string())})},
        [](Context& c, const Json& a) {
          const auto bytes = decodeBytes(a);
          return Json{{"path", insertImage(c, bytes, requireString(a, "mediaType"), optionalString(a, "fileName"))}};
        });
  t.add({"media.pickPdf", "The native dialog 选择 PDF 文件; the chosen path, or null when cancelled or without dialogs",
         object({}), nullable(string())},
        [](Context& c, const Json&) { return optionalText(pickOne(c, "选择 PDF 文件", {"PDF 文件", {"pdf"}})); });
  t.add({"media.savePdfAttachment",
         "Stores a PDF and extracts its text, as a job of kind pdf-attach (stages saving, extracting, done) whose "
         "result is a PdfAttachment",
         object({opt("path", path(PathAccess::Read)), opt("base64", string()), opt("name", string())}),
         object({req("jobId", string())})},
        [](Context& c, const Json& a) {
          // The bytes are read and checked before the job starts, so a bad path or bad Base64
          // fails this call itself rather than the job.
          auto bytes = fileOrBytes(c, a);
          const Json name = displayNameOf(a);
          const std::string jobId =
              c.jobs.start("pdf-attach", [&c, bytes = std::move(bytes), name](JobHandle& job) -> Json {
                const auto attachment =
                    savePdfAttachment(c, bytes, [&job](const std::string& stage) { job.progress(stage, 0, 0); }, name);
                return pdfAttachmentToJson(attachment);
              });
          return Json{{"jobId", jobId}};
        });
  t.add({"media.extractPdfText", "The text of a PDF file, read in a helper process within the time budget",
         object({req("path", path(PathAccess::Read)), opt("budgetMs", integer())}), named("PdfTextResult")},
        [](Context& c, const Json& a) {
          const std::string path = requireString(a, "path");
          // The path argument is declared with read access and is read through callerFiles before
          // extraction.
          auto bytes = callerFiles(c).readBytes(path);
          if (!bytes) fail("无法读取文件:" + path);
          // A whole-number budgetMs is clamped to 1..kPdfExtractBudgetMs, so 60000 gives 15000 and
          // 0 gives 1. A missing or non-integer value uses the full budget.
          const int budget = a.contains("budgetMs") && a["budgetMs"].is_number_integer()
                                 ? std::clamp(a["budgetMs"].get<int>(), 1, kPdfExtractBudgetMs)
                                 : kPdfExtractBudgetMs;
          return pdfTextResultToJson(extractPdfText(*bytes, budget));
        });
  t.add({"media.pickVideo", "The native dialog 选择视频文件; the chosen path, or null when cancelled or without dialogs",
         object({}), nullable(string())},
        [](Context& c, const Json&) { return optionalText(pickOne(c, "选择视频文件", {"视频", {"mp4", "webm", "mov"}})); });
  t.add({"media.saveVideoAttachment",
         "Checks and stores a video file (a path, or the bytes with their extension); its reference and embed value",
         object({opt("path", path(PathAccess::Read)), opt("base64", string()), opt("extension", string()),
                 opt("durationSec", number()), opt("name", string())}),
         object({req("path", string()), req("embed", named("VideoEmbedValue"))})},
        [](Context& c, const Json& a) {
          // An explicit extension wins; otherwise it is taken from the path.
          std::string extension = optionalString(a, "extension");
          // For a path, the size comes from stat before fileOrBytes reads the file. A path that
          // stat cannot describe, or that is not a file, skips this check.
          if (a.contains("path") && a["path"].is_string()) {
            const std::string path = a["path"].get<std::string>();
            // Refused before reading 200 MB and more into memory.
            if (auto st = callerFiles(c).stat(path); st && st->isFile) checkVideoSize(st->size);
            if (extension.empty()) extension = videoExtensionOfPath(path);
          }
          const auto bytes = fileOrBytes(c, a);
          std::optional<double> duration;
          // A duration is passed on only when it is numeric; anything else leaves it unknown.
          if (a.contains("durationSec") && a["durationSec"].is_number()) duration = a["durationSec"].get<double>();
          const auto video = saveVideoAttachment(c, bytes, extension, duration, displayNameOf(a));
          return Json{{"path", video.path}, {"embed", video.embed}};
        });
  t.add({"media.listOrphanMedia", "File names in the media folder that no page or trashed page refers to", object({}),
         array(string())},
        [](Context& c, const Json&) { return Json(listOrphanMedia(c)); });
  t.add({"media.purgeOrphanMedia", "Removes the unreferenced media files; how many were removed", object({}), integer()},
        [](Context& c, const Json&) { return Json(purgeOrphanMedia(c)); });
  t.add({"media.getMediaUsage", "Bytes taken by the media folder (cached for two minutes unless forced)",
         object({opt("force", boolean())}), integer()},
        [](Context& c, const Json& a) { return Json(getMediaUsage(c, optionalBool(a, "force"))); });
  t.add({"media.exportPageMarkdown",
         "Exports one page as a Markdown file where the user chooses (native save dialog); the path, or null when "
         "cancelled or without dialogs",
         object({req("pageId", string())}), nullable(string())},
        [](Context& c, const Json& a) { return optionalText(exportPageMarkdown(c, requireString(a, "pageId"))); });
  t.add({"media.exportLibraryMarkdown",
         "Exports the library as Markdown files into a folder the user chooses (native folder dialog), as a job of kind "
         "export whose result is a LibraryExportResult; null when cancelled or without dialogs",
         object({}), nullable(object({req("jobId", string()), req("dir", string())}))},
        [](Context& c, const Json&) {
          // A nullopt from the flow becomes JSON null, which fits the nullable result declared
          // above.
          auto started = startLibraryExport(c);
          return started ? *started : Json(nullptr);
        });
  t.add({"media.exportLibraryMarkdownTo", "Exports the library as Markdown files into a given folder (scripting)",
         object({req("dir", path(PathAccess::Write))}), named("LibraryExportResult")},
        [](Context& c, const Json& a) {
          // Unlike exportLibraryMarkdown, this runs inside the call itself, with no dialog, job or
          // progress, and returns the result directly. Trailing slashes are dropped from dir
          // first.
          return libraryExportResultToJson(writeLibraryMarkdown(c, fs::withoutTrailingSlashes(requireString(a, "dir"))));
        });
}

}  // namespace tessaron::media
