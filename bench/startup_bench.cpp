// Start-up to the ready state against a library's cold open, in one run.
//
// Start-up = what the application does each time it starts for a signed-in account:
// shell.startUp (tokens from the credential store, the user from the service over
// loopback HTTP, the library claim) and shell.continueStartUp (settings, library path,
// manifest, expired trash, the start-up seams) — on a fresh core each round, as a new
// start of the application is. "Warm": the service is running, the operating system's
// file cache holds the library, and a first untimed start has already done the one-time
// work (the trash the generator dated two years back is cleared once).
//
// Cold open (as bench_open) = store.loadManifest + store.listAllPages +
// search.refreshSearchIndex on a fresh core. Also reported: start-up followed by the
// page listing of the first screen.
//
// Usage: bench_startup [--pages=10000] [--rounds=7] [--dir=/tmp/...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/account/test_service.h"
#include "app/api/runtime.h"
#include "app/core/json.h"
#include "app/keys/memory_credential_store.h"
#include "bench/support/library_generator.h"

namespace {

using Clock = std::chrono::steady_clock;
using tessaron::Json;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) try {
  std::size_t pages = 10000;
  int rounds = 7;
  std::string dir = "/tmp/tessaron-bench-startup";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--pages=", 0) == 0) pages = std::stoul(a.substr(8));
    else if (a.rfind("--rounds=", 0) == 0) rounds = std::stoi(a.substr(9));
    else if (a.rfind("--dir=", 0) == 0) dir = a.substr(6);
    else throw std::runtime_error("unknown argument " + a);
  }
  std::filesystem::remove_all(dir);
  const std::string dataDir = dir + "/data";

  tessaron::account::testing::TestService service;
  tessaron::keys::MemoryCredentialStore keychain{tessaron::keys::MemoryCredentialStore::ForTests{}};
  tessaron::api::RuntimeOptions options;
  options.dataDir = dataDir;
  options.credentials = &keychain;
  options.serviceUrl = service.url();

  // Register once; the generated library goes where the account's library lives.
  std::string userId;
  {
    tessaron::api::Runtime runtime(options);
    const std::string password = "Bench-Password-2026";
    runtime.invoke("account.signUp", {{"email", "bench@example.com"}, {"password", password},
                                      {"confirmPassword", password}, {"consent", true}});
    userId = runtime.invoke("shell.startUp", Json::object())["user"]["id"];
  }
  const std::string library = dataDir + "/accounts/" + userId + "/library";
  auto t0 = Clock::now();
  const auto corpus = tessaron::bench::loadCorpus();
  tessaron::bench::GeneratorOptions gen;
  gen.pageCount = pages;
  const auto lib = tessaron::bench::generateLibrary(library, gen, corpus);
  std::printf("library: %zu live pages, %zu in trash, %.1f MB of page files (generated in %.0f ms)\n",
              lib.liveIds.size(), lib.trashIds.size(), static_cast<double>(lib.bytes) / 1e6, msSince(t0));

  // The trash may be empty once expired pages were cleared; only the pages must be read.
  const std::string cat = "cat " + library + "/pages/*.json > /dev/null && (cat " + library + "/trash/*.json > /dev/null 2>&1; true)";
  auto warmFiles = [&] {
    if (std::system(cat.c_str()) != 0) throw std::runtime_error("cat failed");
  };
  auto startUp = [&](tessaron::api::Runtime& runtime) {
    const Json begun = runtime.invoke("shell.startUp", Json::object());
    if (begun["state"] != "storage") throw std::runtime_error("start-up did not sign in: " + begun.dump());
    const Json done = runtime.invoke("shell.continueStartUp", {{"runId", begun["runId"]}});
    if (done["state"] != "ready") throw std::runtime_error("start-up did not end ready: " + done.dump());
  };
  {
    tessaron::api::Runtime first(options);  // the one-time work, untimed
    startUp(first);
  }

  std::vector<double> openMs, startMs, startListMs;
  std::size_t listed = 0;
  for (int r = 0; r < rounds; ++r) {
    warmFiles();
    {
      tessaron::api::RuntimeOptions cold = options;
      cold.library = library;
      cold.serviceUrl.clear();
      tessaron::api::Runtime runtime(cold);
      t0 = Clock::now();
      runtime.invoke("store.loadManifest", Json::object());
      const Json summaries = runtime.invoke("store.listAllPages", Json::object());
      runtime.invoke("search.refreshSearchIndex", Json{{"pages", summaries}});
      openMs.push_back(msSince(t0));
      listed = summaries.size();
    }
    warmFiles();
    {
      tessaron::api::Runtime runtime(options);
      t0 = Clock::now();
      startUp(runtime);
      startMs.push_back(msSince(t0));
      runtime.invoke("store.listAllPages", Json::object());
      startListMs.push_back(msSince(t0));
    }
  }
  const double open = median(openMs), start = median(startMs), startList = median(startListMs);
  std::printf("listed %zu pages per open\n", listed);
  std::printf("S1 %zu pages  cold open (manifest + list + index)  median %8.1f ms\n", pages, open);
  std::printf("S1 %zu pages  start-up to ready (warm)             median %8.1f ms  ratio %.2f  (target <= 1.5)\n", pages,
              start, start / open);
  std::printf("S1 %zu pages  start-up + first page listing        median %8.1f ms  ratio %.2f\n", pages, startList,
              startList / open);
  std::filesystem::remove_all(dir);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench_startup: %s\n", e.what());
  return 1;
}
