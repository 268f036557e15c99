/*
 * Binds each "content.*" command name to a description, an argument schema, a result schema and a
 * handler that unpacks the JSON arguments and calls a pure conversion from the content modules.
 * Handlers read arguments through helpers that treat a missing field, or an argument set that is
 * not an object, as null. Most conversions therefore receive an empty value instead of failing.
 * The errors raised directly here are 400 BadRequest errors, for a number argument of the wrong
 * type or a missing byte count. Only the HTML import and media path commands read the context, for
 * a library path.
 */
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
#include "app/content/media_address.h"
#include "app/content/media_labels.h"
#include "app/content/render_delta.h"
#include "app/content/text_forms.h"
#include "app/content/wikilinks.h"
#include "app/core/json_text.h"
#include "app/fs/library_location.h"

namespace tessaron::content {

namespace {

using core::Context;

// A missing document argument is an empty document: the conversions accept anything.
const Json& docArg(const Json& args) {
  // Returning a function-local static by reference gives callers a stable reference without a
  // copy. A non-object `args`, such as null, reads as no delta.
  static const Json kNull;
  if (!args.is_object()) return kNull;
  auto it = args.find("delta");
  return it == args.end() ? kNull : *it;
}

// Same lookup as docArg, for any field name: a missing field or a non-object argument set yields
// the shared null.
const Json& anyArg(const Json& args, const char* field) {
  static const Json kNull;
  if (!args.is_object()) return kNull;
  auto it = args.find(field);
  return it == args.end() ? kNull : *it;
}

// An absent or null field reads as nullopt, so callers apply their own defaults. Any other
// non-number, such as "5" sent as a string, is a 400 BadRequest naming the field.
std::optional<double> optionalNumber(const Json& args, const char* field) {
  const Json& v = anyArg(args, field);
  if (v.is_null()) return std::nullopt;
  if (!v.is_number()) throw core::CommandError("BadRequest", std::string("argument must be a number: ") + field, 400);
  return v.get<double>();
}

// Maps an optional string result to a JSON string or JSON null, matching the nullable(string())
// result schemas.
Json optionalJson(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Writes a match with the same five keys that matchesFromJson reads back.
Json matchToJson(const WikilinkMatch& m) {
  return Json{{"anchor", m.anchor}, {"id", m.id}, {"slug", m.slug}, {"title", m.title}, {"score", m.score}};
}

// Lenient inverse of matchToJson. Non-array input gives no matches and non-object entries are
// skipped. Missing strings become "", and a missing or non-numeric score becomes 0.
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

}  // namespace

// Each entry pairs a descriptor (command name, description, argument schema, result schema) with a
// handler taking the context and the argument object. The handler's Json return value is the
// command result.
void registerContentCommands(core::CommandTable& t) {
  using namespace core;
  using core::string;
  t.add({"content.renderDelta", "The page body as safe HTML for the reader", object({opt("delta", any())}), string()}, [](Context&, const Json& a) { return Json(renderDelta(docArg(a))); });
  t.add({"content.deltaToLlmHtml", "The page body as HTML for the model (media as text labels)", object({opt("delta", any())}), string()},
        [](Context&, const Json& a) { return Json(deltaToLlmHtml(docArg(a))); });
  // HTML import is the one conversion given options: the cached library path from the context.
  t.add({"content.htmlToDelta", "Pasted or imported HTML as a page body (unsafe parts dropped)", object({req("html", string())}), named("Delta")}, [](Context& c, const Json& a) {
    return htmlToDelta(core::requireString(a, "html"), HtmlToDeltaOptions{c.location.getCachedLibraryPath()});
  });
  t.add({"content.deltaToText", "The plain text of a page body", object({opt("delta", any())}), string()}, [](Context&, const Json& a) { return Json(deltaToText(docArg(a))); });
  t.add({"content.deltaToParagraphText", "The plain text of a page body with paragraph breaks", object({opt("delta", any())}), string()}, [](Context&, const Json& a) { return Json(deltaToParagraphText(docArg(a))); });
  t.add({"content.extractText", "The plain text of HTML", object({req("html", string())}), string()}, [](Context&, const Json& a) { return Json(extractText(core::requireString(a, "html"))); });
  // Defaults are 5 key points of up to 100 each. The int casts truncate toward zero, so a count of
  // 3.9 gives 3.
  t.add({"content.extractKeyPoints", "The first lines of a page body as key points", object({opt("delta", any()), opt("count", number()), opt("length", number())}), array(string())}, [](Context&, const Json& a) {
    const int count = static_cast<int>(optionalNumber(a, "count").value_or(5));
    const int length = static_cast<int>(optionalNumber(a, "length").value_or(100));
    return Json(extractKeyPoints(docArg(a), count, length));
  });
  t.add({"content.sanitizeUrl", "A link target made safe, or null when it cannot be", object({req("url", string())}), nullable(string())}, [](Context&, const Json& a) { return optionalJson(sanitizeUrl(core::requireString(a, "url"))); });
  t.add({"content.editorLinkTarget", "Where a link in the editor points", object({req("url", string())}), string()},
        [](Context&, const Json& a) { return Json(editorLinkTarget(core::requireString(a, "url"))); });
  t.add({"content.escapeHtml", "Text escaped for HTML content", object({req("text", string())}), string()}, [](Context&, const Json& a) { return Json(escapeHtml(core::requireString(a, "text"))); });
  t.add({"content.escapeAttr", "Text escaped for an HTML attribute", object({req("text", string())}), string()}, [](Context&, const Json& a) { return Json(escapeAttr(core::requireString(a, "text"))); });
  t.add({"content.resolveImageUrl", "The address an image reference of a page loads from (\"\" for a media reference that names no file)", object({req("value", string())}), string()}, [](Context&, const Json& a) {
    return Json(resolveImageUrl(core::requireString(a, "value")));
  });
  // Resolves the reference against the active library path, not the cached one that htmlToDelta
  // uses.
  t.add({"content.mediaAbsPath", "The absolute path of a media reference in the library, or null when it names no media file", object({req("reference", string())}), nullable(string())}, [](Context& c, const Json& a) {
    return optionalJson(mediaAbsPath(core::requireString(a, "reference"), c.location.getActiveLibraryPath()));
  });
  t.add({"content.pdfEmbedCardHtml", "The reader card of an embedded PDF", object({opt("value", any())}), string()}, [](Context&, const Json& a) {
    // The bare value is wrapped as {"pdf": value} so pdfValueOf reads it as the stored embed form.
    // A value that is not an object, or whose path lacks the .pdf suffix, gives nullopt, and the
    // command returns an empty string.
    auto pdf = pdfValueOf(Json{{"pdf", anyArg(a, "value")}});
    return Json(pdf ? pdfEmbedCardHtml(*pdf) : std::string());
  });
  t.add({"content.videoEmbedCardHtml", "The reader card of an embedded video", object({opt("value", any())}), string()}, [](Context&, const Json& a) {
    // Wrapped as {"localVideo": value} for videoValueOf. A value without a video-suffixed path
    // yields an empty string.
    auto video = videoValueOf(Json{{"localVideo", anyArg(a, "value")}});
    return Json(video ? videoEmbedCardHtml(*video) : std::string());
  });
  t.add({"content.pdfEditorLabel", "The editor label of an embedded PDF", object({opt("value", any())}), string()}, [](Context&, const Json& a) {
    // Same wrapping as the PDF card command; an unreadable value gives an empty label.
    auto pdf = pdfValueOf(Json{{"pdf", anyArg(a, "value")}});
    return Json(pdf ? pdfEditorLabel(*pdf) : std::string());
  });
  t.add({"content.videoEditorLabel", "The editor label of an embedded video", object({opt("value", any())}), string()}, [](Context&, const Json& a) {
    auto video = videoValueOf(Json{{"localVideo", anyArg(a, "value")}});
    return Json(video ? videoEditorLabel(*video) : std::string());
  });
  t.add({"content.makeWikilinkUrl", "The link address of a [[page link]]", object({req("target", string())}), string()},
        [](Context&, const Json& a) { return Json(makeWikilinkUrl(core::requireString(a, "target"))); });
  t.add({"content.parseWikilinkUrl", "The page a [[page link]] address names, or null", object({req("url", string())}), nullable(string())},
        [](Context&, const Json& a) { return optionalJson(parseWikilinkUrl(core::requireString(a, "url"))); });
  t.add({"content.makeAnchorUrl", "The link address of a heading link", object({req("text", string())}), string()}, [](Context&, const Json& a) { return Json(makeAnchorUrl(core::requireString(a, "text"))); });
  t.add({"content.parseAnchorUrl", "The heading a heading-link address names, or null", object({req("url", string())}), nullable(string())},
        [](Context&, const Json& a) { return optionalJson(parseAnchorUrl(core::requireString(a, "url"))); });
  t.add({"content.headingId", "The element id of a heading text", object({req("text", string())}), string()}, [](Context&, const Json& a) { return Json(headingId(core::requireString(a, "text"))); });
  t.add({"content.pdfDisplayName", "The display name of a PDF attachment", object({req("path", string())}), string()}, [](Context&, const Json& a) { return Json(pdfDisplayName(core::requireString(a, "path"))); });
  t.add({"content.videoDisplayName", "The display name of a video attachment", object({req("path", string())}), string()},
        [](Context&, const Json& a) { return Json(videoDisplayName(core::requireString(a, "path"))); });
  t.add({"content.formatPdfSize", "A PDF size for display", object({opt("bytes", number())}), string()}, [](Context&, const Json& a) {
    auto bytes = optionalNumber(a, "bytes");
    // A missing byte count is passed on as NaN rather than rejected, unlike formatByteSize below.
    return Json(formatPdfSize(bytes ? *bytes : std::numeric_limits<double>::quiet_NaN()));
  });
  t.add({"content.formatByteSize", "A byte count for display", object({req("bytes", number())}), string()}, [](Context&, const Json& a) {
    auto bytes = optionalNumber(a, "bytes");
    // The schema marks bytes as required, but optionalNumber returns nullopt for a missing or null
    // field, so the handler raises the 400 itself.
    if (!bytes) throw core::CommandError("BadRequest", "argument must be a number: bytes", 400);
    return Json(formatByteSize(*bytes));
  });
  t.add({"content.formatDuration", "A duration in seconds for display, or null", object({opt("seconds", number())}), nullable(string())},
        [](Context&, const Json& a) { return optionalJson(formatDuration(optionalNumber(a, "seconds"))); });
  t.add({"content.extractWikilinkAnchors", "The [[anchors]] of a text, each once", object({req("text", string())}), array(string())},
        [](Context&, const Json& a) { return Json(extractWikilinkAnchors(core::requireString(a, "text"))); });
  t.add({"content.matchAnchorsToPages", "Pages that [[anchors]] most likely name", object({opt("anchors", array(string())), opt("pages", array(any())), opt("excludeId", string())}), array(object({req("anchor", string()), req("id", string()), req("slug", string()), req("title", string()), req("score", integer())}))}, [](Context&, const Json& a) {
    Json out = Json::array();
    // Anchors and pages are parsed leniently through textItems and pageRefsFromJson. The optional
    // excludeId is passed through unchanged.
    for (const auto& m : matchAnchorsToPages(textItems(anyArg(a, "anchors")), pageRefsFromJson(anyArg(a, "pages")),
                                             core::optionalString(a, "excludeId"))) {
      out.push_back(matchToJson(m));
    }
    return out;
  });
  t.add({"content.wikilinkRelations", "Relation proposals for matched [[anchors]]", object({opt("matches", array(any()))}), array(any())},
        [](Context&, const Json& a) { return wikilinkRelations(matchesFromJson(anyArg(a, "matches"))); });
  t.add({"content.mergeWikilinkRelations", "Model relations merged with [[anchor]] relations", object({opt("modelRelations", any()), opt("matches", array(any())), opt("pages", array(any()))}), array(any())}, [](Context&, const Json& a) {
    return mergeWikilinkRelations(anyArg(a, "modelRelations"), matchesFromJson(anyArg(a, "matches")),
                                  pageRefsFromJson(anyArg(a, "pages")));
  });
  t.add({"content.hasStrongWikilinkHits", "Whether [[anchor]] matches are strong enough to skip the model", object({opt("matches", array(any()))}), boolean()},
        [](Context&, const Json& a) { return Json(hasStrongWikilinkHits(matchesFromJson(anyArg(a, "matches")))); });
  t.add({"content.rankPagesForLink", "Pages ranked for the [[ page picker", object({opt("query", string()), opt("pages", array(any())), opt("excludeId", string()), opt("limit", number())}), array(any())}, [](Context&, const Json& a) {
    const Json& pages = anyArg(a, "pages");
    // The default limit is 8. A negative limit is clamped to 0 before the size_t cast, because
    // converting a negative double to an unsigned type is undefined. A fractional limit is
    // truncated, so 2.7 gives 2.
    const auto limit = optionalNumber(a, "limit").value_or(8);
    Json out = Json::array();
    for (const auto& r : rankPagesForLink(core::optionalString(a, "query"), pageRefsFromJson(pages),
                                          core::optionalString(a, "excludeId"),
                                          limit < 0 ? 0 : static_cast<std::size_t>(limit))) {
      // Each ranked result carries an index, and the entry of the raw `pages` argument at that
      // index is returned as is, rather than the parsed reference.
      out.push_back(pages[r.index]);
    }
    return out;
  });
  t.add({"content.collectDeltaWikilinks", "The page links of a page body", object({opt("delta", any())}), array(object({req("target", string()), req("text", string())}))}, [](Context&, const Json& a) {
    Json out = Json::array();
    // Each collected link is reduced to its target and its text, the two keys in the result
    // schema.
    for (const auto& l : collectDeltaWikilinks(docArg(a))) out.push_back(Json{{"target", l.target}, {"text", l.text}});
    return out;
  });
  t.add({"content.diffManualWikilinks", "Which manual link relations to add and remove", object({opt("links", array(any())), opt("outgoingRelations", any())}), object({req("add", array(string())), req("remove", array(string()))})}, [](Context&, const Json& a) {
    std::vector<DocumentLink> links;
    const Json& raw = anyArg(a, "links");
    if (raw.is_array()) {
      for (const Json& l : raw) {
        // Only object entries with a string target are kept; the link text defaults to "" when
        // absent.
        if (l.is_object() && l.contains("target") && l["target"].is_string()) {
          links.push_back(DocumentLink{l["target"].get<std::string>(), l.value("text", std::string())});
        }
      }
    }
    // The outgoing relations are passed on as raw JSON, whatever their shape.
    const WikilinkDiff diff = diffManualWikilinks(links, anyArg(a, "outgoingRelations"));
    return Json{{"add", diff.add}, {"remove", diff.remove}};
  });
  t.add({"content.deltaToMarkdown", "A page body as Markdown", object({opt("delta", any())}), string()}, [](Context&, const Json& a) { return Json(deltaToMarkdown(docArg(a))); });
  t.add({"content.pageToMarkdownFile", "A page as a Markdown file with front matter", object({req("page", any())}), string()},
        [](Context&, const Json& a) { return Json(pageToMarkdownFile(core::requireField(a, "page"))); });
  t.add({"content.safeFileName", "A text made safe as a file name", object({req("name", string())}), string()}, [](Context&, const Json& a) { return Json(safeFileName(core::requireString(a, "name"))); });
  t.add({"content.planMarkdownExportPaths", "Where each page of an export goes", object({opt("pages", array(any())), opt("groups", array(any()))}), array(object({req("page", any()), req("path", string())}))}, [](Context&, const Json& a) {
    const Json& pages = anyArg(a, "pages");
    Json out = Json::array();
    for (const auto& p : planMarkdownExportPaths(pages, anyArg(a, "groups"))) {
      // Each planned path refers to its page by pageIndex into the raw `pages` argument, and the
      // output pairs that raw page JSON with its path.
      out.push_back(Json{{"page", pages[p.pageIndex]}, {"path", p.path}});
    }
    return out;
  });
}

}  // namespace tessaron::content
