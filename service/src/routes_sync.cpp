/*
 * Implements encrypted library sync and backup reads for a signed-in account. Clients push
 * change-sets and bases, each a base64 ciphertext with a nonce; bases also carry wrapped-key
 * fields. The store numbers both with one per-library sequence. Readers poll /state, list
 * change-sets after a sequence and fetch bodies by id, always within their own account. Media are
 * stored under a 64-character hex hash, and each account registers one backup salt once. The
 * helpers reject bad ids, hashes, base64 and sequences with 422 before the store is touched.
 */
#include <charconv>

#include "api_error.hpp"
#include "crypto_util.hpp"
#include "routes.hpp"

namespace tessaron::service {
namespace {

// Body caps differ per route: bases get the largest because a base stands in for everything before
// it, and the salt route gets the smallest.
constexpr std::size_t kChangesetBodyLimit = 32u * 1024 * 1024;
constexpr std::size_t kBaseBodyLimit = 256u * 1024 * 1024;
constexpr std::size_t kMediaBodyLimit = 96u * 1024 * 1024;
constexpr std::size_t kSmallBodyLimit = 4 * 1024;
// Change-set listings return at most this many entries per call.
constexpr std::size_t kListLimit = 10000;

// Returns the id unchanged so it can be validated inline. It allows 1 to 128 bytes and rejects
// bytes below 0x20 and DEL; all other bytes, including non-ASCII, pass.
std::string checkLibraryId(const std::string& id) {
  if (id.empty()) throw ApiError(422, "缺少 libraryId");
  if (id.size() > 128) throw ApiError(422, "libraryId 过长");
  for (char c : id) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) throw ApiError(422, "libraryId 含有非法字符");
  }
  return id;
}

// Requires exactly 64 lowercase hexadecimal characters; uppercase hex is rejected.
bool isHash(const std::string& h) {
  if (h.size() != 64) return false;
  for (char c : h) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A non-empty value must look like base64. An empty value is returned only when the field is
// optional.
std::string base64Field(const Json& body, const char* key, std::size_t maxBytes, bool required = true) {
  std::string v = required ? requireString(body, key, maxBytes) : optionalString(body, key, maxBytes);
  if (!v.empty() && !looksLikeBase64(v)) throw ApiError(422, std::string("字段 ") + key + " 不是 Base64");
  if (required && v.empty()) throw ApiError(422, std::string("字段 ") + key + " 不能为空");
  return v;
}

// A missing or null sizeBytes is estimated from the base64 length as three bytes per four
// characters, ignoring padding; for example, 400 characters give 300. A value that is present must
// be a non-negative integer and is taken as given.
std::int64_t sizeField(const Json& body, const std::string& ciphertext) {
  const auto it = body.find("sizeBytes");
  if (it == body.end() || it->is_null()) return static_cast<std::int64_t>(ciphertext.size() / 4 * 3);
  if (!it->is_number_integer() || it->get<std::int64_t>() < 0) throw ApiError(422, "sizeBytes 必须是非负整数");
  return it->get<std::int64_t>();
}

// An absent afterSeq (empty text) means 0, so the listing starts from the beginning. from_chars
// must consume every character, so "12a" fails; "-3" parses but fails the sign check, and values
// beyond int64 fail with an out-of-range error.
std::int64_t parseSeq(const std::string& text) {
  if (text.empty()) return 0;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v < 0) throw ApiError(422, "afterSeq 必须是非负整数");
  return v;
}

Json metaJson(const ChangesetMeta& m) {
  return Json{{"id", m.id}, {"seq", m.seq}, {"sizeBytes", m.sizeBytes}, {"createdAt", isoTime(m.createdAt)}};
}

// Empty wrap fields go out as JSON null, and all four keys are always present.
void putWraps(Json& out, const WrapFields& w) {
  auto put = [&](const char* key, const std::string& v) { out[key] = v.empty() ? Json(nullptr) : Json(v); };
  put("wrappedMKBase64", w.wrappedMK);
  put("wrappedMKNonceBase64", w.wrappedMKNonce);
  put("wrappedMKPwdBase64", w.wrappedMKPwd);
  put("wrappedMKPwdNonceBase64", w.wrappedMKPwdNonce);
}

// All four wrap fields are optional; each is checked as base64 only when it is non-empty.
WrapFields readWraps(const Json& body) {
  return WrapFields{base64Field(body, "wrappedMKBase64", 512, false),
                    base64Field(body, "wrappedMKNonceBase64", 128, false),
                    base64Field(body, "wrappedMKPwdBase64", 512, false),
                    base64Field(body, "wrappedMKPwdNonceBase64", 128, false)};
}

}  // namespace

void registerSyncRoutes(Router& r, ServiceContext& ctx) {
  r.get("/api/sync/state", [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    const std::string lib = req.param("libraryId");
    // libraryId is optional here. When it is absent the store picks a library itself, so only a
    // supplied value is validated.
    if (!lib.empty()) checkLibraryId(lib);
    const SyncState st = ctx.store->syncState(a.id, lib);
    Json out{{"latestSeq", st.latestSeq}};
    // libraryId comes back null when the store found no library for the account, and base is null
    // when the library has no base yet.
    out["libraryId"] = st.libraryId.empty() ? Json(nullptr) : Json(st.libraryId);
    out["base"] = st.base ? metaJson(*st.base) : Json(nullptr);
    sendJson(res, 200, out);
  });

  r.get("/api/sync/changesets", [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    const std::string lib = checkLibraryId(req.param("libraryId"));
    const std::int64_t after = parseSeq(req.param("afterSeq"));
    // Asks for kListLimit + 1 rows. Only the first kListLimit are sent; the extra row, when
    // present, just sets hasMore.
    const ChangesetPage page = ctx.store->changesetsAfter(a.id, lib, after, kListLimit + 1);
    Json list = Json::array();
    for (std::size_t i = 0; i < page.items.size() && i < kListLimit; ++i) list.push_back(metaJson(page.items[i]));
    // resyncRequired flags change-sets lost to compaction. With prunedThrough 40, a client at
    // afterSeq 30 needs 31 to 40, which are gone; a client at afterSeq 40 needs none of them.
    sendJson(res, 200,
             Json{{"changesets", list},
                  {"resyncRequired", after < page.prunedThrough},
                  {"hasMore", page.items.size() > kListLimit}});
  });

  r.get(R"(/api/sync/changesets/([^/]+))", [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    // The lookup matches id and account together, so another account's id reads as not found.
    const auto cs = ctx.store->changeset(a.id, req.pathMatch(1));
    if (!cs) throw ApiError(404, "变更集不存在");
    sendJson(res, 200,
             Json{{"id", cs->id}, {"seq", cs->seq}, {"libraryId", cs->libraryId}, {"nonce", cs->nonce},
                  {"ciphertextBase64", cs->ciphertext}, {"sizeBytes", cs->sizeBytes},
                  {"createdAt", isoTime(cs->createdAt)}});
  });

  r.post("/api/sync/changesets", kChangesetBodyLimit, [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    const Json body = parseJsonObject(req.body);
    StoredBlob b;
    b.libraryId = checkLibraryId(requireString(body, "libraryId"));
    b.nonce = base64Field(body, "nonce", 128);
    b.ciphertext = base64Field(body, "ciphertextBase64", 0);
    b.sizeBytes = sizeField(body, b.ciphertext);
    // createdAt comes from the server clock, never from the client.
    b.createdAt = ctx.clock();
    // The store assigns both the id and the next sequence number.
    const ChangesetMeta m = ctx.store->appendChangeset(a.id, b);
    sendJson(res, 200, Json{{"id", m.id}, {"seq", m.seq}});
  });

  r.post("/api/sync/base", kBaseBodyLimit, [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    const Json body = parseJsonObject(req.body);
    StoredBlob b;
    b.libraryId = checkLibraryId(requireString(body, "libraryId"));
    b.nonce = base64Field(body, "nonce", 128);
    b.ciphertext = base64Field(body, "ciphertextBase64", 0);
    b.sizeBytes = sizeField(body, b.ciphertext);
    b.wraps = readWraps(body);
    b.createdAt = ctx.clock();
    // In the same transaction, appendBase also deletes older change-sets and bases, which is what
    // raises prunedThrough for later listings.
    const ChangesetMeta m = ctx.store->appendBase(a.id, b);
    sendJson(res, 200, Json{{"id", m.id}, {"seq", m.seq}});
  });

  r.get(R"(/api/sync/base/([^/]+))", [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    // A base stays fetchable only while it is the newest or the one before it; older bases are
    // pruned when a new one arrives.
    const auto b = ctx.store->base(a.id, req.pathMatch(1));
    if (!b) throw ApiError(404, "同步基线不存在");
    Json out{{"id", b->id}, {"seq", b->seq}, {"libraryId", b->libraryId}, {"nonce", b->nonce},
             {"ciphertextBase64", b->ciphertext}, {"sizeBytes", b->sizeBytes}, {"createdAt", isoTime(b->createdAt)}};
    putWraps(out, b->wraps);
    sendJson(res, 200, out);
  });

  r.post("/api/sync/media", kMediaBodyLimit, [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    const Json body = parseJsonObject(req.body);
    const std::string lib = checkLibraryId(requireString(body, "libraryId"));
    MediaObject m;
    m.hash = requireString(body, "hash", 64);
    if (!isHash(m.hash)) throw ApiError(422, "hash 必须是 64 位小写十六进制");
    m.nonce = base64Field(body, "nonce", 128);
    m.ciphertext = base64Field(body, "ciphertextBase64", 0);
    // stored is false when this account and library already had the hash; the first upload is kept
    // and this one is discarded.
    const bool stored = ctx.store->putMedia(a.id, lib, m);
    sendJson(res, 200, Json{{"hash", m.hash}, {"stored", stored}});
  });

  r.get("/api/sync/media/hashes", [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    const std::string lib = checkLibraryId(req.param("libraryId"));
    sendJson(res, 200, Json{{"hashes", ctx.store->mediaHashes(a.id, lib)}});
  });

  r.get(R"(/api/sync/media/([^/]+))", [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    const std::string hash = req.pathMatch(1);
    // A malformed hash answers 404 with the not-found message, not 422, so it looks the same as an
    // unknown hash.
    if (!isHash(hash)) throw ApiError(404, "媒体文件不存在");
    // Without libraryId, the store searches every library of the account for the hash.
    std::string lib = req.param("libraryId");
    if (!lib.empty()) checkLibraryId(lib);
    const auto m = ctx.store->media(a.id, lib, hash);
    if (!m) throw ApiError(404, "媒体文件不存在");
    sendJson(res, 200, Json{{"hash", m->hash}, {"nonce", m->nonce}, {"ciphertextBase64", m->ciphertext}});
  });

  r.post("/api/sync/salt", kSmallBodyLimit, [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    const Json body = parseJsonObject(req.body);
    const std::string salt = base64Field(body, "salt", 256);
    // The salt is write-once. A repeat of the same salt succeeds like the first registration,
    // while a different salt is refused with 409.
    switch (ctx.store->registerSalt(a.id, salt)) {
      case SaltResult::Conflict:
        throw ApiError(409, "该账号已登记了另一个备份 salt");
      case SaltResult::Stored:
      case SaltResult::AlreadySame:
        break;
    }
    sendJson(res, 200, Json{{"salt", salt}});
  });
}

void registerBackupRoutes(Router& r, ServiceContext& ctx) {
  r.get("/api/backup/library/salt", [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    // The salt is whatever the store holds; an account without one gets an empty string.
    sendJson(res, 200, Json{{"salt", ctx.store->backupSalt(a.id)}});
  });

  r.get("/api/backup/library/list", [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    Json list = Json::array();
    // Lists metadata only, newest first; each blob is fetched separately by id.
    for (const auto& s : ctx.store->snapshots(a.id)) {
      list.push_back(Json{{"id", s.id}, {"createdAt", isoTime(s.createdAt)}, {"sizeBytes", s.sizeBytes},
                          {"libraryId", s.libraryId}});
    }
    sendJson(res, 200, Json{{"snapshots", list}});
  });

  r.get(R"(/api/backup/library/([^/]+))", [&ctx](const HttpRequest& req, httplib::Response& res) {
    const Account a = requireAccount(ctx, req);
    // Like the sync reads, this is scoped to the account, so an unknown id or another account's id
    // gives 404.
    const auto s = ctx.store->snapshot(a.id, req.pathMatch(1));
    if (!s) throw ApiError(404, "快照不存在");
    Json out{{"id", s->id}, {"createdAt", isoTime(s->createdAt)}, {"sizeBytes", s->sizeBytes},
             {"libraryId", s->libraryId}, {"encryptedBlobBase64", s->encryptedBlob}, {"nonceBase64", s->nonce}};
    putWraps(out, s->wraps);
    sendJson(res, 200, out);
  });
}

}  // namespace tessaron::service
