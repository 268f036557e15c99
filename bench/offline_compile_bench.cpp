// The offline engine's page compile of a 20 KB mixed Chinese/English note (the ssh
// manual page of Debian's manpages-zh), with 2,000 remembered page titles of which a
// few occur in the text. Target: at most 50 ms inside the service.
//
//   OfflineCompile/cold   the first compile in the process (ICU rules and dictionary
//                         load, first allocations), one run
//   OfflineCompile/warm   the engine alone: prompt parsing, segmentation, key words,
//                         wikilinks, cleaned HTML, JSON (median of the repetitions)
//   OfflineCompile/http   POST /api/llm/chat to an in-process service over loopback,
//                         token check and JSON included
//
// Run (Release): bench_offline_compile --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "offline_engine.hpp"
#include "server.hpp"

namespace {

using namespace tessaron::service;
using Json = nlohmann::json;

// The same system message opens both the direct and the HTTP compiles, so both time the same
// request.
const char* const kSystem =
    "You are a wiki compiler for a personal knowledge base. Given the user's input (a title + HTML body), produce a "
    "JSON object that strictly matches this schema: …";

// The lambda runs on the first call only. A missing file reads as empty, and anything under 20,000
// bytes throws, so no benchmark times a tiny input. If it throws, the static stays uninitialised
// and the next call tries again.
const std::string& noteHtml() {
  static const std::string html = [] {
    std::ifstream in(std::string(TESSARON_SERVICE_FIXTURES) + "/ssh-manpage-zh.html", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str().size() < 20000) throw std::runtime_error("fixture ssh-manpage-zh.html missing or short");
    return ss.str();
  }();
  return html;
}

// Rebuilt on every call, so each compile copies the whole note. In compileOnce this happens before
// the clock starts.
std::vector<ChatMessage> compileMessages() {
  return {{"system", kSystem}, {"user", "Title: SSH 客户端\n\nBody HTML:\n" + noteHtml()}};
}

// The seven titles use the title as their own key. Filler pairs are then added while the count is
// below 2,000: from 7, 997 pairs give 2,001 entries.
std::vector<KnownPage> knownPages() {
  std::vector<KnownPage> pages;
  for (const char* t : {"远程主机", "公开密钥", "RSA 认证", "X11 转发", "端口转发", "认证代理", "Diffie-Hellman"}) {
    pages.push_back({t, t});
  }
  for (int i = 0; pages.size() < 2000; ++i) {
    pages.push_back({"页面标题 " + std::to_string(i), "page-" + std::to_string(i)});
    pages.push_back({"Page title " + std::to_string(i), "title-" + std::to_string(i)});
  }
  return pages;
}

// One memory for the whole process, filled once through a static initialiser, which C++ runs once
// even if first calls race. The variable filled exists only to trigger that initialiser.
PageTitleMemory& memory() {
  static PageTitleMemory m;
  static const bool filled = [] {
    m.remember("bench", m.ticket(), knownPages());
    return true;
  }();
  (void)filled;
  return m;
}

// Building the messages and the context happens before t0, and parsing the reply for the links
// counter happens after t1, so only offlineChat is timed. The returned seconds feed
// SetIterationTime under UseManualTime.
double compileOnce(benchmark::State& state) {
  const auto messages = compileMessages();
  // The name matches the one under which memory() remembered the titles.
  const OfflineContext context{"bench", &memory()};
  const auto t0 = std::chrono::steady_clock::now();
  const std::string reply = offlineChat(messages, context);
  const auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(reply.data());
  state.counters["bytes_in"] = static_cast<double>(noteHtml().size());
  state.counters["links"] = static_cast<double>(Json::parse(reply)["relatedTopics"].size());
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_OfflineCompileCold(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(compileOnce(state));
}
// Registered first so that it runs first, in a process that has compiled nothing yet.
BENCHMARK(BM_OfflineCompileCold)->Name("OfflineCompile/cold")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OfflineCompileWarm(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(compileOnce(state));
}
// Five iterations per repetition, twenty repetitions, and only aggregates are reported, plus a max
// taken over the repetitions' times.
BENCHMARK(BM_OfflineCompileWarm)
    ->Name("OfflineCompile/warm")
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

void BM_OfflineCompileHttp(benchmark::State& state) {
  // mkdtemp replaces the XXXXXX in place, which is why the template is a mutable string.
  std::string dirTemplate = (std::filesystem::temp_directory_path() / "tessaron-bench-XXXXXX").string();
  if (!mkdtemp(dirTemplate.data())) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::filesystem::path dir = dirTemplate;
  {
    ServiceConfig c;
    c.dataDir = dir;
    // Port 0 lets start() pick a free port and return it.
    c.port = 0;
    // The minimum password-hash limits make registration as cheap as libsodium allows, which keeps
    // setup fast.
    c.pwhashOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    c.pwhashMemLimit = crypto_pwhash_MEMLIMIT_MIN;
    finaliseProviders(c);
    Server server(c, systemClock(), false);
    const int port = server.start();
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(60, 0);
    const auto reg = cli.Post("/api/auth/register", Json{{"email", "bench@example.org"}, {"password", "Correct-Horse-9"}}.dump(),
                              "application/json");
    if (!reg || reg->status != 200) {
      state.SkipWithError("register failed");
      return;
    }
    const httplib::Headers auth{{"Authorization", "Bearer " + Json::parse(reg->body)["access_token"].get<std::string>()}};
    Json body{{"mode", "platform"}, {"temperature", 0.3}, {"maxTokens", 16000}, {"endpoint", "wiki_ingest"}};
    body["messages"] = Json::array();
    for (const auto& m : compileMessages()) body["messages"].push_back({{"role", m.role}, {"content", m.content}});
    // The request body is built and serialised once, so only the POST itself is timed.
    const std::string payload = body.dump();
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      const auto r = cli.Post("/api/llm/chat", auth, payload, "application/json");
      const auto t1 = std::chrono::steady_clock::now();
      // A failed request marks the benchmark as errored and leaves the loop, so no time is
      // recorded for it.
      if (!r || r->status != 200) {
        state.SkipWithError("chat failed");
        break;
      }
      state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    server.stop();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OfflineCompileHttp)
    ->Name("OfflineCompile/http")
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Runs the registered benchmarks in registration order, which is why cold, registered first, meets
// an engine that has compiled nothing yet.
BENCHMARK_MAIN();
