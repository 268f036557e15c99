#include "app/content/content_commands.h"

#include <limits>

#include "app/core/command_error.h"
#include "app/content/delta.h"
#include "app/content/embed_cards.h"
#include "app/content/escape.h"
#include "app/content/html_to_delta.h"
#include "app/content/image_url.h"
#include "app/content/link_ranking.h"
#include "app/content/links.h"
#include "app/content/markdown_export.h"
#include "app/content/media_labels.h"
#include "app/content/render_delta.h"
#include "app/content/text_forms.h"
#include "app/content/wikilinks.h"
#include "app/fs/library_location.h"

namespace tessaron::content {

namespace {

using core::Context;

// A missing document argument is an empty document: the conversions accept anything.
const Json& docArg(const Json& args) {
  static const Json kNull;
  if (!args.is_object()) return kNull;
  auto it = args.find("delta");
  return it == args.end() ? kNull : *it;
}

const Json& anyArg(const Json& args, const char* field) {
  static const Json kNull;
  if (!args.is_object()) return kNull;
  auto it = args.find(field);
  return it == args.end() ? kNull : *it;
}

std::optional<double> optionalNumber(const Json& args, const char* field) {
  const Json& v = anyArg(args, field);
  if (v.is_null()) return std::nullopt;
  if (!v.is_number()) throw core::CommandError("BadRequest", std::string("argument must be a number: ") + field, 400);
  return v.get<double>();
}

Json optionalJson(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

std::vector<std::string> stringList(const Json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const Json& s : v) {
    if (s.is_string()) out.push_back(s.get<std::string>());
  }
  return out;
}

Json matchToJson(const WikilinkMatch& m) {
  return Json{{"anchor", m.anchor}, {"id", m.id}, {"slug", m.slug}, {"title", m.title}, {"score", m.score}};
}

std::vector<WikilinkMatch> matchesFromJson(const Json& v) {
  std::vector<WikilinkMatch> out;
  if (!v.is_array()) return out;
  for (const Json& m : v) {
    if (!m.is_object()) continue;
    WikilinkMatch w;
    w.anchor = m.value("anchor", std::string());
    w.id = m.value("id", std::string());
    w.slug = m.value("slug", std::string());
    w.title = m.value("title", std::string());
    w.score = m.contains("score") && m["score"].is_number() ? m["score"].get<int>() : 0;
    out.push_back(std::move(w));
  }
  return out;
}

RenderOptions renderOptions(Context& ctx) { return RenderOptions{ctx.location.getCachedLibraryPath(), {}}; }

}  // namespace

void registerContentCommands(core::CommandTable& t) {
  t.add("content.renderDelta", [](Context& c, const Json& a) { return Json(renderDelta(docArg(a), renderOptions(c))); });
  t.add("content.deltaToLlmHtml",
        [](Context& c, const Json& a) { return Json(deltaToLlmHtml(docArg(a), renderOptions(c))); });
  t.add("content.htmlToDelta", [](Context& c, const Json& a) {
    return htmlToDelta(core::requireString(a, "html"), HtmlToDeltaOptions{c.location.getCachedLibraryPath()});
  });
  t.add("content.deltaToText", [](Context&, const Json& a) { return Json(deltaToText(docArg(a))); });
  t.add("content.deltaToParagraphText", [](Context&, const Json& a) { return Json(deltaToParagraphText(docArg(a))); });
  t.add("content.extractText", [](Context&, const Json& a) { return Json(extractText(core::requireString(a, "html"))); });
  t.add("content.extractKeyPoints", [](Context&, const Json& a) {
    const int count = static_cast<int>(optionalNumber(a, "count").value_or(5));
    const int length = static_cast<int>(optionalNumber(a, "length").value_or(100));
    return Json(extractKeyPoints(docArg(a), count, length));
  });
  t.add("content.sanitizeUrl", [](Context&, const Json& a) { return optionalJson(sanitizeUrl(core::requireString(a, "url"))); });
  t.add("content.editorLinkTarget",
        [](Context&, const Json& a) { return Json(editorLinkTarget(core::requireString(a, "url"))); });
  t.add("content.escapeHtml", [](Context&, const Json& a) { return Json(escapeHtml(core::requireString(a, "text"))); });
  t.add("content.escapeAttr", [](Context&, const Json& a) { return Json(escapeAttr(core::requireString(a, "text"))); });
  t.add("content.resolveImageUrl", [](Context& c, const Json& a) {
    return Json(resolveImageUrl(core::requireString(a, "value"), c.location.getCachedLibraryPath()));
  });
  t.add("content.pdfEmbedCardHtml", [](Context&, const Json& a) {
    auto pdf = pdfValueOf(Json{{"pdf", anyArg(a, "value")}});
    return Json(pdf ? pdfEmbedCardHtml(*pdf) : std::string());
  });
  t.add("content.videoEmbedCardHtml", [](Context&, const Json& a) {
    auto video = videoValueOf(Json{{"localVideo", anyArg(a, "value")}});
    return Json(video ? videoEmbedCardHtml(*video) : std::string());
  });
  t.add("content.pdfEditorLabel", [](Context&, const Json& a) {
    auto pdf = pdfValueOf(Json{{"pdf", anyArg(a, "value")}});
    return Json(pdf ? pdfEditorLabel(*pdf) : std::string());
  });
  t.add("content.videoEditorLabel", [](Context&, const Json& a) {
    auto video = videoValueOf(Json{{"localVideo", anyArg(a, "value")}});
    return Json(video ? videoEditorLabel(*video) : std::string());
  });
  t.add("content.makeWikilinkUrl",
        [](Context&, const Json& a) { return Json(makeWikilinkUrl(core::requireString(a, "target"))); });
  t.add("content.parseWikilinkUrl",
        [](Context&, const Json& a) { return optionalJson(parseWikilinkUrl(core::requireString(a, "url"))); });
  t.add("content.makeAnchorUrl", [](Context&, const Json& a) { return Json(makeAnchorUrl(core::requireString(a, "text"))); });
  t.add("content.parseAnchorUrl",
        [](Context&, const Json& a) { return optionalJson(parseAnchorUrl(core::requireString(a, "url"))); });
  t.add("content.headingId", [](Context&, const Json& a) { return Json(headingId(core::requireString(a, "text"))); });
  t.add("content.pdfDisplayName", [](Context&, const Json& a) { return Json(pdfDisplayName(core::requireString(a, "path"))); });
  t.add("content.videoDisplayName",
        [](Context&, const Json& a) { return Json(videoDisplayName(core::requireString(a, "path"))); });
  t.add("content.formatPdfSize", [](Context&, const Json& a) {
    auto bytes = optionalNumber(a, "bytes");
    return Json(formatPdfSize(bytes ? *bytes : std::numeric_limits<double>::quiet_NaN()));
  });
  t.add("content.formatByteSize", [](Context&, const Json& a) {
    auto bytes = optionalNumber(a, "bytes");
    if (!bytes) throw core::CommandError("BadRequest", "argument must be a number: bytes", 400);
    return Json(formatByteSize(*bytes));
  });
  t.add("content.formatDuration",
        [](Context&, const Json& a) { return optionalJson(formatDuration(optionalNumber(a, "seconds"))); });
  t.add("content.extractWikilinkAnchors",
        [](Context&, const Json& a) { return Json(extractWikilinkAnchors(core::requireString(a, "text"))); });
  t.add("content.matchAnchorsToPages", [](Context&, const Json& a) {
    Json out = Json::array();
    for (const auto& m : matchAnchorsToPages(stringList(anyArg(a, "anchors")), pageRefsFromJson(anyArg(a, "pages")),
                                             core::optionalString(a, "excludeId"))) {
      out.push_back(matchToJson(m));
    }
    return out;
  });
  t.add("content.wikilinkRelations",
        [](Context&, const Json& a) { return wikilinkRelations(matchesFromJson(anyArg(a, "matches"))); });
  t.add("content.mergeWikilinkRelations", [](Context&, const Json& a) {
    return mergeWikilinkRelations(anyArg(a, "modelRelations"), matchesFromJson(anyArg(a, "matches")),
                                  pageRefsFromJson(anyArg(a, "pages")));
  });
  t.add("content.hasStrongWikilinkHits",
        [](Context&, const Json& a) { return Json(hasStrongWikilinkHits(matchesFromJson(anyArg(a, "matches")))); });
  t.add("content.rankPagesForLink", [](Context&, const Json& a) {
    const Json& pages = anyArg(a, "pages");
    const auto limit = optionalNumber(a, "limit").value_or(8);
    Json out = Json::array();
    for (const auto& r : rankPagesForLink(core::optionalString(a, "query"), pageRefsFromJson(pages),
                                          core::optionalString(a, "excludeId"),
                                          limit < 0 ? 0 : static_cast<std::size_t>(limit))) {
      out.push_back(pages[r.index]);
    }
    return out;
  });
  t.add("content.collectDeltaWikilinks", [](Context&, const Json& a) {
    Json out = Json::array();
    for (const auto& l : collectDeltaWikilinks(docArg(a))) out.push_back(Json{{"target", l.target}, {"text", l.text}});
    return out;
  });
  t.add("content.diffManualWikilinks", [](Context&, const Json& a) {
    std::vector<DocumentLink> links;
    const Json& raw = anyArg(a, "links");
    if (raw.is_array()) {
      for (const Json& l : raw) {
        if (l.is_object() && l.contains("target") && l["target"].is_string()) {
          links.push_back(DocumentLink{l["target"].get<std::string>(), l.value("text", std::string())});
        }
      }
    }
    const WikilinkDiff diff = diffManualWikilinks(links, anyArg(a, "outgoingRelations"));
    return Json{{"add", diff.add}, {"remove", diff.remove}};
  });
  t.add("content.deltaToMarkdown", [](Context&, const Json& a) { return Json(deltaToMarkdown(docArg(a))); });
  t.add("content.pageToMarkdownFile",
        [](Context&, const Json& a) { return Json(pageToMarkdownFile(core::requireField(a, "page"))); });
  t.add("content.safeFileName", [](Context&, const Json& a) { return Json(safeFileName(core::requireString(a, "name"))); });
  t.add("content.planMarkdownExportPaths", [](Context&, const Json& a) {
    const Json& pages = anyArg(a, "pages");
    Json out = Json::array();
    for (const auto& p : planMarkdownExportPaths(pages, anyArg(a, "groups"))) {
      out.push_back(Json{{"page", pages[p.pageIndex]}, {"path", p.path}});
    }
    return out;
  });
}

}  // namespace tessaron::content
