/*
 * Exercises the sync and backup endpoints through the shared fixture. These are change-set
 * sequencing, base compaction, media and salt rules, input validation, per-account isolation, and
 * the token requirement. Two helpers push a change-set or a base for a library and return the
 * reply body. Each test registers its own accounts and builds the state it checks by calling the
 * endpoints in order. The later expectations depend on the sequence numbers earlier pushes
 * produced.
 */
#include "service_fixture.hpp"

namespace tessaron::service::testing {
namespace {

class SyncTest : public ServiceFixture {
 protected:
  // Uses a fixed nonce and sizeBytes of 12 for every change-set. A non-200 reply is recorded but
  // not fatal, so the returned JSON may lack seq and id.
  Json pushChangeset(const std::string& token, const std::string& lib, const std::string& ct) {
    const Reply r = post("/api/sync/changesets",
                         {{"libraryId", lib}, {"nonce", "bm9uY2Utbm9uY2Ut"}, {"ciphertextBase64", ct}, {"sizeBytes", 12}},
                         token);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json;
  }
  // A base also carries the four wrapped master-key fields. The tests read two of them back
  // unchanged.
  Json pushBase(const std::string& token, const std::string& lib, const std::string& ct) {
    const Reply r = post("/api/sync/base",
                         {{"libraryId", lib},
                          {"nonce", "YmFzZW5vbmNl"},
                          {"ciphertextBase64", ct},
                          {"sizeBytes", 9},
                          {"wrappedMKBase64", "d3JhcA=="},
                          {"wrappedMKNonceBase64", "bm9uY2U="},
                          {"wrappedMKPwdBase64", "cHdkd3JhcA=="},
                          {"wrappedMKPwdNonceBase64", "cHdkbm9uY2U="}},
                         token);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json;
  }
};

// A 64-character hash that the media endpoints accept. The three-character "ABC" in the invalid
// table is rejected with 422.
const std::string kHash(64, 'a');

TEST_F(SyncTest, SequenceGrowsWithEveryChangesetAndBaseAndCiphertextsComeBackUnchanged) {
  const Tokens t = registerUser("sync@example.org");
  // Every push must return a seq strictly greater than the previous one. Three change-sets and
  // then a base are checked in turn.
  std::int64_t last = 0;
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    const Json cs = pushChangeset(t.access, "lib-1", "Y2lwaGVy" + std::to_string(i) + "A==");
    EXPECT_GT(cs["seq"].get<std::int64_t>(), last);
    last = cs["seq"];
    ids.push_back(cs["id"]);
  }
  const Json base = pushBase(t.access, "lib-1", "YmFzZQ==");
  EXPECT_GT(base["seq"].get<std::int64_t>(), last);
  last = base["seq"];
  const Json after = pushChangeset(t.access, "lib-1", "bGF0ZXI=");
  EXPECT_GT(after["seq"].get<std::int64_t>(), last);
  // Another library of the same account has its own sequence.
  EXPECT_EQ(pushChangeset(t.access, "lib-2", "b3RoZXI=")["seq"], 1);

  const Reply state = get("/api/sync/state?libraryId=lib-1", t.access);
  ASSERT_EQ(state.status, 200);
  EXPECT_EQ(state.json["latestSeq"], after["seq"]);
  EXPECT_EQ(state.json["base"]["id"], base["id"]);
  EXPECT_EQ(state.json["base"]["seq"], base["seq"]);
  EXPECT_EQ(state.json["libraryId"], "lib-1");
  // Without a library id the state names the library of the newest base.
  const Reply anyState = get("/api/sync/state", t.access);
  EXPECT_EQ(anyState.json["libraryId"], "lib-1");

  // Asking for change-sets after the base's seq returns only the one pushed after the base, and no
  // resync is needed.
  const Reply list = get("/api/sync/changesets?libraryId=lib-1&afterSeq=" + std::to_string(base["seq"].get<int>()), t.access);
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.json["changesets"].size(), 1u);
  EXPECT_EQ(list.json["changesets"][0]["id"], after["id"]);
  EXPECT_EQ(list.json["resyncRequired"], false);

  const Reply one = get("/api/sync/changesets/" + after["id"].get<std::string>(), t.access);
  ASSERT_EQ(one.status, 200);
  EXPECT_EQ(one.json["ciphertextBase64"], "bGF0ZXI=");
  EXPECT_EQ(one.json["nonce"], "bm9uY2Utbm9uY2Ut");
  EXPECT_EQ(one.json["seq"], after["seq"]);

  const Reply b = get("/api/sync/base/" + base["id"].get<std::string>(), t.access);
  ASSERT_EQ(b.status, 200);
  EXPECT_EQ(b.json["ciphertextBase64"], "YmFzZQ==");
  EXPECT_EQ(b.json["libraryId"], "lib-1");
  EXPECT_EQ(b.json["wrappedMKBase64"], "d3JhcA==");
  EXPECT_EQ(b.json["wrappedMKPwdNonceBase64"], "cHdkbm9uY2U=");
}

// Pushes c1 and c2, then a base, then c4. The base prunes the change-sets before it, so a reader
// behind the base must resync.
TEST_F(SyncTest, CompactionPrunesOldChangesetsAndAsksForResync) {
  const Tokens t = registerUser("prune@example.org");
  const Json c1 = pushChangeset(t.access, "L", "MQ==");
  pushChangeset(t.access, "L", "Mg==");
  const Json base = pushBase(t.access, "L", "Yg==");
  const Json c4 = pushChangeset(t.access, "L", "NA==");

  // A reader that stopped at c1 has lost c2 to compaction.
  const Reply stale = get("/api/sync/changesets?libraryId=L&afterSeq=" + std::to_string(c1["seq"].get<int>()), t.access);
  ASSERT_EQ(stale.status, 200);
  EXPECT_EQ(stale.json["resyncRequired"], true);
  // afterSeq=0 is also behind the pruned range and so requires a resync.
  EXPECT_EQ(get("/api/sync/changesets?libraryId=L&afterSeq=0", t.access).json["resyncRequired"], true);
  // The pruned change-set is gone for good.
  EXPECT_EQ(get("/api/sync/changesets/" + c1["id"].get<std::string>(), t.access).status, 404);
  // Starting again from the base's sequence is complete.
  const Reply fresh = get("/api/sync/changesets?libraryId=L&afterSeq=" + std::to_string(base["seq"].get<int>()), t.access);
  EXPECT_EQ(fresh.json["resyncRequired"], false);
  ASSERT_EQ(fresh.json["changesets"].size(), 1u);
  EXPECT_EQ(fresh.json["changesets"][0]["id"], c4["id"]);

  // Two more bases: the oldest base is dropped, the previous one is kept.
  const Json base2 = pushBase(t.access, "L", "YjI=");
  const Json base3 = pushBase(t.access, "L", "YjM=");
  // After three bases the first is gone while the second still answers 200, so two bases are kept.
  // The state reports the newest one.
  EXPECT_EQ(get("/api/sync/base/" + base["id"].get<std::string>(), t.access).status, 404);
  EXPECT_EQ(get("/api/sync/base/" + base2["id"].get<std::string>(), t.access).status, 200);
  EXPECT_EQ(get("/api/sync/state?libraryId=L", t.access).json["base"]["id"], base3["id"]);
}

TEST_F(SyncTest, MediaAndSaltRules) {
  const Tokens t = registerUser("media@example.org");
  const Json media{{"libraryId", "L"}, {"hash", kHash}, {"nonce", "bm9uY2U="}, {"ciphertextBase64", "bWVkaWE="}};
  ASSERT_EQ(post("/api/sync/media", media, t.access).status, 200);
  // Posting the same hash a second time reports stored false rather than failing.
  EXPECT_EQ(post("/api/sync/media", media, t.access).json["stored"], false);  // same hash again
  EXPECT_EQ(get("/api/sync/media/hashes?libraryId=L", t.access).json["hashes"], Json::array({kHash}));
  const Reply m = get("/api/sync/media/" + kHash + "?libraryId=L", t.access);
  ASSERT_EQ(m.status, 200);
  EXPECT_EQ(m.json["ciphertextBase64"], "bWVkaWE=");

  // Before any salt is set the backup endpoint reports an empty string.
  EXPECT_EQ(get("/api/backup/library/salt", t.access).json["salt"], "");
  EXPECT_EQ(post("/api/sync/salt", {{"salt", "c2FsdC0x"}}, t.access).status, 200);
  EXPECT_EQ(post("/api/sync/salt", {{"salt", "c2FsdC0x"}}, t.access).status, 200);  // same salt: fine
  const Reply conflict = post("/api/sync/salt", {{"salt", "c2FsdC0y"}}, t.access);
  // A different salt after one is set conflicts with 409 and a string detail. The first salt stays
  // in place.
  EXPECT_EQ(conflict.status, 409);
  EXPECT_TRUE(conflict.json["detail"].is_string());
  EXPECT_EQ(get("/api/backup/library/salt", t.access).json["salt"], "c2FsdC0x");

  // Each body here is malformed in one way, such as a short hash, non-base64 ciphertext, a missing
  // or empty libraryId, a negative size, a non-string nonce or an empty salt. Each must give 422.
  struct Case {
    std::string path;
    Json body;
  } invalid[] = {
      {"/api/sync/media", {{"libraryId", "L"}, {"hash", "ABC"}, {"nonce", "bg=="}, {"ciphertextBase64", "eA=="}}},
      {"/api/sync/media", {{"libraryId", "L"}, {"hash", kHash}, {"nonce", "bg=="}, {"ciphertextBase64", "not base64!"}}},
      {"/api/sync/changesets", {{"nonce", "bg=="}, {"ciphertextBase64", "eA=="}}},
      {"/api/sync/changesets", {{"libraryId", ""}, {"nonce", "bg=="}, {"ciphertextBase64", "eA=="}}},
      {"/api/sync/changesets", {{"libraryId", "L"}, {"nonce", "bg=="}, {"ciphertextBase64", "eA=="}, {"sizeBytes", -1}}},
      {"/api/sync/base", {{"libraryId", "L"}, {"nonce", 5}, {"ciphertextBase64", "eA=="}}},
      {"/api/sync/salt", {{"salt", ""}}},
  };
  for (const auto& c : invalid) {
    const Reply r = post(c.path, c.body, t.access);
    EXPECT_EQ(r.status, 422) << c.path << " " << c.body.dump() << " -> " << r.body;
  }
  // A non-numeric afterSeq and a missing libraryId are also rejected with 422.
  EXPECT_EQ(get("/api/sync/changesets?libraryId=L&afterSeq=abc", t.access).status, 422);
  EXPECT_EQ(get("/api/sync/changesets", t.access).status, 422);
}

TEST_F(SyncTest, SecondAccountSeesNothingOfTheFirst) {
  const Tokens a = registerUser("owner@example.org");
  const Tokens b = registerUser("intruder@example.org");
  const Json cs = pushChangeset(a.access, "shared-lib", "c2VjcmV0");
  const Json base = pushBase(a.access, "shared-lib", "YmFzZQ==");
  ASSERT_EQ(post("/api/sync/media",
                 {{"libraryId", "shared-lib"}, {"hash", kHash}, {"nonce", "bg=="}, {"ciphertextBase64", "eA=="}},
                 a.access).status, 200);
  ASSERT_EQ(post("/api/sync/salt", {{"salt", "YS1zYWx0"}}, a.access).status, 200);
  // The snapshot is created through the admin endpoint without a token, addressed by the owner's
  // email.
  const Reply snap = post("/api/admin/snapshots",
                          {{"email", "owner@example.org"}, {"libraryId", "shared-lib"},
                           {"encryptedBlobBase64", "c25hcA=="}, {"nonceBase64", "bg=="}});
  ASSERT_EQ(snap.status, 200);
  const std::string snapId = snap.json["id"];

  // Every object of A, addressed directly by B, is absent.
  const std::string notFound[] = {
      "/api/sync/changesets/" + cs["id"].get<std::string>(),
      "/api/sync/base/" + base["id"].get<std::string>(),
      "/api/sync/media/" + kHash + "?libraryId=shared-lib",
      "/api/sync/media/" + kHash,
      "/api/backup/library/" + snapId,
  };
  for (const auto& path : notFound) {
    const Reply r = get(path, b.access);
    EXPECT_EQ(r.status, 404) << path << " -> " << r.body;
    // Besides the 404, the body must not contain A's change-set ciphertext.
    EXPECT_EQ(r.body.find("c2VjcmV0"), std::string::npos);
  }
  // Lists and state under A's library id are empty for B.
  EXPECT_EQ(get("/api/sync/changesets?libraryId=shared-lib&afterSeq=0", b.access).json["changesets"], Json::array());
  EXPECT_EQ(get("/api/sync/media/hashes?libraryId=shared-lib", b.access).json["hashes"], Json::array());
  const Reply st = get("/api/sync/state?libraryId=shared-lib", b.access);
  EXPECT_EQ(st.json["latestSeq"], 0);
  EXPECT_TRUE(st.json["base"].is_null());
  // With no base of its own, B's state has a null libraryId.
  EXPECT_TRUE(get("/api/sync/state", b.access).json["libraryId"].is_null());
  EXPECT_EQ(get("/api/backup/library/salt", b.access).json["salt"], "");
  EXPECT_EQ(get("/api/backup/library/list", b.access).json["snapshots"], Json::array());
  // B's own salt is independent of A's, and B's pushes number from 1.
  EXPECT_EQ(post("/api/sync/salt", {{"salt", "Yi1zYWx0"}}, b.access).status, 200);
  // B's sequence for the same library id starts at 1, independent of A's pushes.
  EXPECT_EQ(pushChangeset(b.access, "shared-lib", "Yg==")["seq"], 1);
  // And A still sees its own things.
  EXPECT_EQ(get("/api/backup/library/" + snapId, a.access).json["encryptedBlobBase64"], "c25hcA==");
  EXPECT_EQ(get("/api/backup/library/list", a.access).json["snapshots"].size(), 1u);
}

TEST_F(SyncTest, EverySyncAndBackupCallNeedsAToken) {
  const std::string paths[] = {"/api/sync/state", "/api/sync/changesets?libraryId=L", "/api/sync/changesets/x",
                               "/api/sync/base/x", "/api/sync/media/hashes?libraryId=L", "/api/sync/media/" + kHash,
                               "/api/backup/library/salt", "/api/backup/library/list", "/api/backup/library/x"};
  // Each path answers 401 without a token, even with a placeholder id like x. Authentication is
  // therefore decided before any lookup.
  for (const auto& p : paths) EXPECT_EQ(get(p).status, 401) << p;
}

}  // namespace
}  // namespace tessaron::service::testing
