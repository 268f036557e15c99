// Test-mode helpers: queue scripted model replies, inspect what the model was sent,
// import backup snapshots, expire access tokens and count requests per route. Never
// registered otherwise.

#include "api_error.hpp"
#include "auth_rules.hpp"
#include "crypto_util.hpp"
#include "request_stats.hpp"
#include "routes.hpp"
#include "scripted_queue.hpp"

namespace tessaron::service {

void registerAdminRoutes(Router& r, ServiceContext& ctx) {
  // Items are queued as they are parsed, so a bad item throws 422 but leaves earlier items queued.
  // "queued" reports the whole queue size. A plain string item sets only the content.
  r.post("/api/admin/scripted/replies", 8u * 1024 * 1024, [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Json body = parseJsonObject(req.body);
    const auto it = body.find("replies");
    if (it == body.end() || !it->is_array()) throw ApiError(422, "replies 必须是列表");
    for (const auto& item : *it) {
      ScriptedReply reply;
      if (item.is_string()) {
        reply.content = item.get<std::string>();
      } else if (item.is_object()) {
        reply.content = optionalString(item, "content");
        reply.detail = optionalString(item, "detail");
        reply.match = optionalString(item, "match");
        if (item.contains("delay_ms")) {
          // The integer type is checked before get<int>. The delay must be within 0–60000.
          if (!item["delay_ms"].is_number_integer()) throw ApiError(422, "delay_ms 必须是整数");
          reply.delayMs = item["delay_ms"].get<int>();
          if (reply.delayMs < 0 || reply.delayMs > 60000) throw ApiError(422, "delay_ms 超出范围");
        }
        if (item.contains("status")) {
          // The status must be an integer from 100 to 599.
          if (!item["status"].is_number_integer()) throw ApiError(422, "status 必须是整数");
          reply.status = item["status"].get<int>();
          if (reply.status < 100 || reply.status > 599) throw ApiError(422, "status 超出范围");
        }
      } else {
        throw ApiError(422, "每条回复必须是字符串或对象");
      }
      ctx.scripted->push(std::move(reply));
    }
    sendJson(res, 200, Json{{"queued", ctx.scripted->size()}});
  });

  // Returns the requests the scripted engine recorded alongside the current queue length.
  r.get("/api/admin/scripted/requests", [&ctx](const HttpRequest&, httplib::Response& res) {
    sendJson(res, 200, Json{{"requests", ctx.scripted->recordedRequests()}, {"queued", ctx.scripted->size()}});
  });

  r.post("/api/admin/scripted/reset", 1024, [&ctx](const HttpRequest&, httplib::Response& res) {
    ctx.scripted->clear();
    sendJson(res, 200, Json{{"queued", 0}});
  });

  // The account is found by normalised email, or 404 is returned. A missing or empty id gets a
  // random UUID.
  r.post("/api/admin/snapshots", 256u * 1024 * 1024, [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Json body = parseJsonObject(req.body);
    const auto account = ctx.store->accountByEmail(normaliseEmail(requireString(body, "email", 320)));
    if (!account) throw ApiError(404, "账号不存在");
    SnapshotRecord s;
    s.id = optionalString(body, "id", 64);
    if (s.id.empty()) s.id = randomUuid();
    s.libraryId = requireString(body, "libraryId", 128);
    s.encryptedBlob = requireString(body, "encryptedBlobBase64");
    s.nonce = requireString(body, "nonceBase64", 128);
    s.wraps = {optionalString(body, "wrappedMKBase64", 512), optionalString(body, "wrappedMKNonceBase64", 128),
               optionalString(body, "wrappedMKPwdBase64", 512), optionalString(body, "wrappedMKPwdNonceBase64", 128)};
    // A non-integer or missing createdAtUnix falls back to the service clock.
    s.createdAt = body.contains("createdAtUnix") && body["createdAtUnix"].is_number_integer()
                      ? body["createdAtUnix"].get<std::int64_t>()
                      : ctx.clock();
    // The size is estimated from the Base64 length at 3 bytes per 4 characters, ignoring padding.
    // A 1002-character blob gives 250×3=750.
    s.sizeBytes = static_cast<std::int64_t>(s.encryptedBlob.size() / 4 * 3);
    ctx.store->putSnapshot(account->id, s);
    sendJson(res, 200, Json{{"id", s.id}});
  });

  r.post("/api/admin/expire-access-tokens", 4 * 1024, [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Json body = parseJsonObject(req.body);
    const auto account = ctx.store->accountByEmail(normaliseEmail(requireString(body, "email", 320)));
    if (!account) throw ApiError(404, "账号不存在");
    // Uses the current clock, so every access token of the account counts as expired from now on.
    ctx.store->expireAccessTokens(account->id, ctx.clock());
    sendJson(res, 200, Json{{"ok", true}});
  });

  r.get("/api/admin/stats", [&ctx](const HttpRequest&, httplib::Response& res) {
    sendJson(res, 200, Json{{"requests", ctx.stats->snapshot()}});
  });

  r.post("/api/admin/stats/reset", 1024, [&ctx](const HttpRequest&, httplib::Response& res) {
    // Clears all counters, and the empty object returned matches what a fresh snapshot would show.
    ctx.stats->reset();
    sendJson(res, 200, Json{{"requests", Json::object()}});
  });

  r.get("/api/admin/telemetry", [&ctx](const HttpRequest& req, httplib::Response& res) {
    const std::string event = req.param("event");
    // Reports the stored count for the requested telemetry event.
    sendJson(res, 200, Json{{"event", event}, {"count", ctx.store->eventCount(event)}});
  });
}

}  // namespace tessaron::service
