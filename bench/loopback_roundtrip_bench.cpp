// A command's round trip through browser mode's HTTP transport: what every screen pays per
// call. A client that keeps its connection alive (as a browser does) sends a trivial
// command again and again; the first request, which opens the connection, is reported
// on its own.
//
//   bench_loopback_roundtrip [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "app/api/runtime.h"
#include "cli/loopback_server.h"

namespace {

namespace fsys = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Served {
  fsys::path dir = fsys::temp_directory_path() / ("tessaron-roundtrip-" + std::to_string(::getpid()));
  std::unique_ptr<tessaron::api::Runtime> runtime;
  std::unique_ptr<tessaron::cli::LoopbackServer> server;
  std::thread thread;
  int port = 0;

  Served() {
    tessaron::api::RuntimeOptions options;
    options.dataDir = (dir / "appdata").string();
    options.library = (dir / "library").string();
    runtime = std::make_unique<tessaron::api::Runtime>(options);
    server = std::make_unique<tessaron::cli::LoopbackServer>(*runtime, tessaron::cli::ServerOptions{0, ""}, "bench-token");
    port = server->bind();
    thread = std::thread([this] { server->listen(); });
  }
  ~Served() {
    server->stop();
    thread.join();
    server.reset();
    runtime.reset();
    fsys::remove_all(dir);
  }
};

Served& served() {
  static Served s;
  return s;
}

const httplib::Headers kHeaders = {{"X-Tessaron-Token", "bench-token"}};
constexpr const char* kBody = R"({"command":"api.version"})";

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// One timed command over `client`; false when it failed (the state is marked).
bool timedRequest(benchmark::State& state, httplib::Client& client, std::vector<double>& us) {
  const auto start = Clock::now();
  auto res = client.Post("/invoke", kHeaders, kBody, "application/json");
  us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  if (res && res->status == 200) return true;
  state.SkipWithError("a request failed");
  return false;
}

void reportPercentiles(benchmark::State& state, const std::vector<double>& us) {
  if (us.empty()) return;
  state.counters["p50_us"] = percentile(us, 0.50);
  state.counters["p99_us"] = percentile(us, 0.99);
}

// Every iteration one request over the same kept-alive connection; p50/p99 of the
// individual round trips as counters (microseconds).
void BM_KeptAliveRoundTrip(benchmark::State& state) {
  httplib::Client client("127.0.0.1", served().port);
  client.set_keep_alive(true);
  // Like a browser, the client sends without waiting to coalesce small writes.
  client.set_tcp_nodelay(true);
  const auto t0 = Clock::now();
  auto first = client.Post("/invoke", kHeaders, kBody, "application/json");
  const double firstUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  if (!first || first->status != 200) state.SkipWithError("the first request failed");
  std::vector<double> us;
  for (auto _ : state)
    if (!timedRequest(state, client, us)) break;
  state.counters["first_us"] = firstUs;
  reportPercentiles(state, us);
}
BENCHMARK(BM_KeptAliveRoundTrip)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The same with a new connection per request (a client without keep-alive).
void BM_NewConnectionRoundTrip(benchmark::State& state) {
  std::vector<double> us;
  for (auto _ : state) {
    httplib::Client client("127.0.0.1", served().port);
    client.set_tcp_nodelay(true);
    if (!timedRequest(state, client, us)) break;
  }
  reportPercentiles(state, us);
}
BENCHMARK(BM_NewConnectionRoundTrip)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
