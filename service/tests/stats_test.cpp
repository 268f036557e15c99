// GET /api/admin/stats counts every request per "<METHOD> <path>", exactly, also when
// many arrive at once; POST /api/admin/stats/reset starts the count again.

#include <thread>
#include <vector>

#include "service_fixture.hpp"

namespace tessaron::service::testing {
namespace {

class StatsTest : public ServiceFixture {};

TEST_F(StatsTest, CountsEveryRequestPerRouteUnderConcurrency) {
  const Tokens tokens = registerUser("stats@example.org");
  ASSERT_EQ(post("/api/admin/stats/reset", Json::object()).status, 200);

  // Twenty clients refresh at once, as twenty concurrent 401s must not; thirty more
  // read the configuration; ten hit an unknown path with a query string.
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&] { EXPECT_EQ(post("/api/auth/refresh", {{"refresh_token", tokens.refresh}}).status, 200); });
  }
  for (int i = 0; i < 30; ++i) {
    threads.emplace_back([&] { EXPECT_EQ(get("/api/config").status, 200); });
  }
  for (int i = 0; i < 10; ++i) {
    threads.emplace_back([&] { EXPECT_EQ(get("/api/nowhere?x=1").status, 404); });
  }
  for (auto& t : threads) t.join();

  const Reply stats = get("/api/admin/stats");
  ASSERT_EQ(stats.status, 200) << stats.body;
  const Json& requests = stats.json["requests"];
  EXPECT_EQ(requests["POST /api/auth/refresh"], 20) << stats.body;
  EXPECT_EQ(requests["GET /api/config"], 30) << stats.body;
  EXPECT_EQ(requests["GET /api/nowhere"], 10) << "the path is counted without its query: " << stats.body;
  EXPECT_EQ(requests["GET /api/admin/stats"], 1) << "the stats request counts itself: " << stats.body;
  EXPECT_FALSE(requests.contains("POST /api/auth/register")) << "counted before the reset: " << stats.body;

  ASSERT_EQ(post("/api/admin/stats/reset", Json::object()).json, Json({{"requests", Json::object()}}));
  EXPECT_EQ(get("/api/admin/stats").json["requests"], Json({{"GET /api/admin/stats", 1}}));
}

class StatsWithoutTestModeTest : public ServiceFixture {
 protected:
  void configure(ServiceConfig& c) override { c.testMode = false; }
};

TEST_F(StatsWithoutTestModeTest, TheEndpointsExistOnlyInTestMode) {
  EXPECT_EQ(get("/api/admin/stats").status, 404);
  EXPECT_EQ(post("/api/admin/stats/reset", Json::object()).status, 404);
}

}  // namespace
}  // namespace tessaron::service::testing
