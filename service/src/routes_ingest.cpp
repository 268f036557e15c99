/*
 * Lets a signed-in client pull a web page or an image through the server. The page route fetches a
 * page up to the configured size and extracts the article's title, text, HTML and images, each
 * image with its token. The image route fetches a picture, optionally sending the source page as
 * referer. It relays the bytes only when their leading bytes match one of the accepted formats.
 */
#include "api_error.hpp"
#include "readability.hpp"
#include "routes.hpp"
#include "url_guard.hpp"
#include "web_fetcher.hpp"

namespace tessaron::service {
namespace {

// Image type from the leading bytes; only formats the client can store are served.
const char* imageMime(const std::string& b) {
  // Each check tests a minimum length first, so at() never reads past the end. A body that matches
  // none of them returns nullptr, which the image route turns into 415.
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 8 && at(0) == 137 && at(1) == 80) return "image/png";
  if (b.size() >= 3 && at(0) == 255 && at(1) == 216) return "image/jpeg";
  if (b.size() >= 6 && at(0) == 71 && at(1) == 73) return "image/gif";
  if (b.size() >= 12 && at(0) == 82 && at(1) == 73 && at(8) == 87 && at(9) == 69) return "image/webp";
  if (b.size() >= 2 && at(0) == 66 && at(1) == 77) return "image/bmp";
  return nullptr;
}

}  // namespace

void registerIngestRoutes(Router& r, ServiceContext& ctx) {
  r.post("/api/ingest/url", 16 * 1024, [&ctx](const HttpRequest& req, httplib::Response& res) {
    // Called only for its authentication check; the account itself is not used.
    requireAccount(ctx, req);
    const Json body = parseJsonObject(req.body);
    const std::string url = requireString(body, "url", 4096);
    if (!parseHttpUrl(url)) throw ApiError(422, "只支持 http 或 https 网址");
    const FetchResult page = ctx.fetcher->fetch(url, ctx.config.fetchMaxPageBytes,
                                                "text/html,application/xhtml+xml;q=0.9,*/*;q=0.5");
    const std::string& type = page.contentType;
    // A missing content type is let through. Otherwise the type must contain html, which covers
    // text/html and application/xhtml+xml, or text/plain.
    if (!type.empty() && type.find("html") == std::string::npos && type.find("text/plain") == std::string::npos) {
      throw ApiError(415, "该网址不是网页(类型: " + type + ")");
    }
    // The body is converted to UTF-8 using the declared type, and extraction works relative to the
    // final URL after redirects.
    const Article a = extractArticle(toUtf8(page.body, type), page.finalUrl);
    Json images = Json::array();
    for (const auto& img : a.images) {
      Json i{{"src", img.src}, {"token", img.token}};
      if (!img.alt.empty()) i["alt"] = img.alt;
      images.push_back(std::move(i));
    }
    sendJson(res, 200,
             Json{{"url", page.finalUrl},
                  {"title", a.title.empty() ? page.finalUrl : a.title},
                  {"text", a.text},
                  {"contentHtml", a.contentHtml},
                  {"images", images}});
  });

  r.get("/api/ingest/image", [&ctx](const HttpRequest& req, httplib::Response& res) {
    requireAccount(ctx, req);
    const std::string url = req.param("url");
    if (!parseHttpUrl(url)) throw ApiError(422, "只支持 http 或 https 图片地址");
    std::string referer = req.param("source");
    // A source that is not an http(s) URL is dropped rather than rejected, so the fetch goes out
    // without a referer.
    if (!parseHttpUrl(referer)) referer.clear();
    const FetchResult img = ctx.fetcher->fetch(url, ctx.config.fetchMaxImageBytes, "image/*", referer);
    // The MIME type sent back comes from the bytes, not from the remote server's content type.
    const char* mime = imageMime(img.body);
    if (!mime) throw ApiError(415, "不是受支持的图片格式(png、jpg、gif、webp、bmp)");
    res.status = 200;
    res.set_content(img.body, mime);
  });
}

}  // namespace tessaron::service
