/*
 * Serves the informational endpoints, none of which calls requireAccount: the minimum supported
 * client version, update lookups in the releases folder, anonymous telemetry counts kept per event
 * and day, and the terms and privacy pages.
 */
#include "api_error.hpp"
#include "legal_pages.hpp"
#include "releases.hpp"
#include "routes.hpp"
#include "telemetry_catalog.hpp"

namespace tessaron::service {
namespace {

// Accepts 1 to 32 characters that are letters, digits, '_' or '-', so a target or arch containing
// a dot or slash never reaches findUpdate.
bool isPathWord(const std::string& s) {
  if (s.empty() || s.size() > 32) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  }
  return true;
}

// Takes the first ten characters of isoTime, which is the UTC date; for example, 86400 gives
// 1970-01-02.
std::string dayOf(std::int64_t t) { return isoTime(t).substr(0, 10); }

}  // namespace

void registerInfoRoutes(Router& r, ServiceContext& ctx) {
  r.get("/api/config", [&ctx](const HttpRequest&, httplib::Response& res) {
    sendJson(res, 200, Json{{"min_supported_version", ctx.config.minSupportedVersion}});
  });

  r.get(R"(/api/updates/([^/]+)/([^/]+)/([^/]+))", [&ctx](const HttpRequest& req, httplib::Response& res) {
    const std::string target = req.pathMatch(1), arch = req.pathMatch(2), version = req.pathMatch(3);
    if (!isPathWord(target) || !isPathWord(arch) || !isVersionText(version)) {
      throw ApiError(400, "目标平台、架构或版本号格式不正确");
    }
    const auto update = findUpdate(ctx.config.releasesDir, target, arch, version);
    // When no update matches, the route answers 204 with an empty body rather than 404.
    if (!update) {
      res.status = 204;
      return;
    }
    sendJson(res, 200, *update);
  });

  r.post("/api/telemetry", 8 * 1024, [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Json body = parseJsonObject(req.body);
    const std::string event = requireString(body, "event", 64);
    if (!isCatalogEvent(event)) throw ApiError(422, "未知的统计事件: " + event);
    // props is only checked for shape: absent or null passes, and any non-object is rejected even
    // though props is never stored.
    if (body.contains("props") && !body["props"].is_null() && !body["props"].is_object()) {
      throw ApiError(422, "props 必须是对象");
    }
    // Only the event name and the day are kept; props, platform and version are dropped.
    ctx.store->countEvent(event, dayOf(ctx.clock()));
    res.status = 204;
  });

  // Builds one handler per page function. It passes true to the page function only when the query
  // has embed=1; any other value, or none, passes false.
  auto legal = [](std::string (*page)(bool)) {
    return [page](const HttpRequest& req, httplib::Response& res) {
      const bool embed = req.param("embed") == "1";
      res.status = 200;
      res.set_content(page(embed), "text/html; charset=utf-8");
    };
  };
  r.get("/terms", legal(&termsPage));
  r.get("/privacy", legal(&privacyPage));
}

}  // namespace tessaron::service
