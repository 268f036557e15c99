// Cold open of a library through the command table, against the physical limit — a plain
// single-threaded loop that reads the same page files — and against `cat`, in one run.
//
// Open = what the app asks of a new core when a library opens: a new runtime +
// store.loadManifest + store.loadPageTree (the sidebar) + shell.listHomePages (home) +
// search.refreshSearchIndex (the full index build from the library, which reads every
// page). Each reply is serialised as the window's bridge does before it is dropped.
// Every measurement runs in a fresh process (this program started again with --child=…),
// so nothing is warm inside the process. "Cold": before each cold measurement the
// library's files are flushed and dropped from the operating system's file cache
// (posix_fadvise per file; with --drop-caches the whole machine's cache, directory
// entries included, through /proc/sys/vm/drop_caches). "Warm": the files are cached.
// The open's process reports its resident memory after the open and its peak, printed
// beside the bytes of the page files.
//
// Usage: bench_open [--pages=10000] [--rounds=5] [--dir=DIR] [--drop-caches]
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/api/runtime.h"
#include "app/core/json.h"
#include "bench/support/bench_stats.h"
#include "bench/support/cold_files.h"
#include "bench/support/corpus.h"
#include "bench/support/library_generator.h"

namespace {

using namespace tessaron;
using bench::Clock;

// Reads manifest.json and every pages/*.json once, one file after another.
int childReadLoop(const std::string& library) {
  const auto t0 = Clock::now();
  const double cpu0 = bench::cpuMs();
  std::vector<char> buffer(1 << 20);
  std::size_t files = 0, bytes = 0;
  auto readAll = [&](const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += static_cast<std::size_t>(n);
    ::close(fd);
    ++files;
  };
  readAll(library + "/manifest.json");
  const std::string pages = library + "/pages";
  DIR* dir = ::opendir(pages.c_str());
  if (dir == nullptr) throw std::runtime_error("cannot list " + pages);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) readAll(pages + "/" + name);
  }
  ::closedir(dir);
  const double ms = bench::msSince(t0);
  std::printf("%s\n", Json{{"ms", ms}, {"cpuMs", bench::cpuMs() - cpu0}, {"files", files}, {"bytes", bytes}}.dump().c_str());
  return 0;
}

int childOpen(const std::string& library, const std::string& dataDir, const std::string& probeTitle) {
  const auto t0 = Clock::now();
  const double cpu0 = bench::cpuMs();
  api::RuntimeOptions options;
  options.dataDir = dataDir;
  options.library = library;
  api::Runtime runtime(options);
  const double runtimeMs = bench::msSince(t0);
  const long rssRuntime = bench::statusKb("VmRSS");
  std::size_t replyBytes = runtime.invoke("store.loadManifest", Json::object()).dump().size();
  const double manifestMs = bench::msSince(t0);
  replyBytes += runtime.invoke("store.loadPageTree", Json::object()).dump().size();
  const Json home = runtime.invoke("shell.listHomePages", Json::object());
  replyBytes += home.dump().size();
  const double listMs = bench::msSince(t0);
  const long rssList = bench::statusKb("VmRSS");
  const std::size_t listed = home["livePages"].get<std::size_t>();
  runtime.invoke("search.refreshSearchIndex", Json::object());
  const double ms = bench::msSince(t0);
  const double cpu = bench::cpuMs() - cpu0;
  const long rss = bench::statusKb("VmRSS"), hwm = bench::statusKb("VmHWM");
  // Proof that the index holds the pages: a title finds its page.
  const std::size_t found = runtime.invoke("search.search", Json{{"query", probeTitle}, {"limit", 5}}).size();
  std::printf("%s\n", Json{{"ms", ms}, {"cpuMs", cpu}, {"runtimeMs", runtimeMs}, {"manifestMs", manifestMs - runtimeMs},
                             {"listMs", listMs - manifestMs}, {"indexMs", ms - listMs}, {"pages", listed}, {"found", found}, {"replyBytes", replyBytes}, {"rssKb", rss}, {"hwmKb", hwm},
                             {"rssRuntimeKb", rssRuntime}, {"rssListKb", rssList}}.dump().c_str());
  return 0;
}

// Runs this program with the arguments and returns the JSON line it printed.
Json runChild(const std::vector<std::string>& args) {
  std::string cmd = "'" + std::string(std::filesystem::read_symlink("/proc/self/exe")) + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot start " + cmd);
  std::string out;
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe.get()) != nullptr) out += buf.data();
  if (::pclose(pipe.release()) != 0) throw std::runtime_error("child failed: " + cmd);
  return Json::parse(out);
}

double timedShell(const std::string& cmd) {
  const auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("failed: " + cmd);
  return bench::msSince(t0);
}

struct Series {
  std::vector<double> values;
  double first() const { return values.front(); }
  double median() const { return bench::percentile(values, 0.5); }
};

}  // namespace

int main(int argc, char** argv) try {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows in a log file as it happens
  if (argc >= 3 && std::string(argv[1]) == "--child=readloop") return childReadLoop(argv[2]);
  if (argc >= 5 && std::string(argv[1]) == "--child=open") return childOpen(argv[2], argv[3], argv[4]);

  std::size_t pages = 10000;
  int rounds = 5;
  bool dropCaches = false;
  std::string dir = (std::filesystem::temp_directory_path() / "tessaron-bench-open").string();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--pages=", 0) == 0) pages = std::stoul(a.substr(8));
    else if (a.rfind("--rounds=", 0) == 0) rounds = std::stoi(a.substr(9));
    else if (a.rfind("--dir=", 0) == 0) dir = a.substr(6);
    else if (a == "--drop-caches") dropCaches = true;
    else throw std::runtime_error("unknown argument " + a);
  }
  std::printf("load average at start: %s\n", bench::loadAverage().c_str());
  const std::string library = dir + "/library-" + std::to_string(pages);
  auto t0 = Clock::now();
  const bench::Corpus corpus = bench::loadCorpus();
  bench::GeneratorOptions gen;
  gen.pageCount = pages;
  const bench::GeneratedLibrary lib = bench::generateLibrary(library, gen, corpus);
  std::printf("library: %zu live pages, %.1f MB of page files (generated in %.0f ms)\n", lib.liveIds.size(),
              static_cast<double>(lib.bytes) / 1e6, bench::msSince(t0));

  auto makeCold = [&] {
    if (dropCaches) {
      if (!bench::dropAllCaches()) throw std::runtime_error("/proc/sys/vm/drop_caches is not writable here");
    } else {
      bench::evictFolder(library);
    }
  };
  makeCold();
  std::printf("cold = %s; share of the page files' blocks still cached after it: %.1f%%\n",
              dropCaches ? "drop_caches (whole machine)" : "posix_fadvise DONTNEED per file of the library",
              100.0 * bench::residentShare(library + "/pages"));

  const std::string cat = "find '" + library + "/pages' -maxdepth 1 -name '*.json' -print0 | xargs -0 cat > /dev/null";
  Series readCold, openCold, catCold, readWarm, openWarm, catWarm, rss, hwm, readCpu, openCpu, listMs, indexMs;
  std::size_t listed = 0, found = 0, readBytes = 0;
  for (int r = 0; r < rounds; ++r) {
    const std::string data = dir + "/data-" + std::to_string(r);
    std::filesystem::remove_all(data);
    makeCold();
    const Json read = runChild({"--child=readloop", library});
    readCold.values.push_back(read["ms"].get<double>());
    readCpu.values.push_back(read["cpuMs"].get<double>());
    readBytes = read["bytes"].get<std::size_t>();
    makeCold();
    const Json open = runChild({"--child=open", library, data, lib.liveTitles.front()});
    openCold.values.push_back(open["ms"].get<double>());
    openCpu.values.push_back(open["cpuMs"].get<double>());
    listMs.values.push_back(open["listMs"].get<double>());
    indexMs.values.push_back(open["indexMs"].get<double>());
    rss.values.push_back(open["rssKb"].get<double>() / 1024.0);
    hwm.values.push_back(open["hwmKb"].get<double>() / 1024.0);
    listed = open["pages"].get<std::size_t>();
    found = open["found"].get<std::size_t>();
    makeCold();
    catCold.values.push_back(timedShell(cat));
    // Warm: the files are in the cache now.
    readWarm.values.push_back(runChild({"--child=readloop", library})["ms"].get<double>());
    std::filesystem::remove_all(data);
    openWarm.values.push_back(runChild({"--child=open", library, data, lib.liveTitles.front()})["ms"].get<double>());
    catWarm.values.push_back(timedShell(cat));
    std::filesystem::remove_all(data);
  }
  if (listed != lib.liveIds.size() || found == 0)
    throw std::runtime_error("the open listed " + std::to_string(listed) + " of " + std::to_string(lib.liveIds.size()) +
                             " pages, the title search found " + std::to_string(found));
  const double jsonMb = static_cast<double>(readBytes) / 1048576.0;
  std::printf("listed %zu pages; the first page's title finds %zu page(s); %d rounds, load %s\n", listed, found, rounds,
              bench::loadAverage().c_str());
  auto line = [&](const char* what, const Series& s) {
    std::printf("P1 %6zu pages  %-22s first %8.1f ms  median %8.1f ms\n", pages, what, s.first(), s.median());
  };
  line("read loop, cold", readCold);
  line("open, cold", openCold);
  line("cat, cold", catCold);
  line("read loop, warm", readWarm);
  line("open, warm", openWarm);
  line("cat, warm", catWarm);
  std::printf("P1 %6zu pages  cold open, median: page tree and home %.1f ms + refreshSearchIndex %.1f ms; CPU time (all threads): open %.1f ms, read loop %.1f ms\n",
              pages, listMs.median(), indexMs.median(), openCpu.median(), readCpu.median());
  std::printf("P1 %6zu pages  ratio open / read loop: cold first %.2f, cold median %.2f, warm median %.2f  (goal <= 2)\n", pages,
              openCold.first() / readCold.first(), openCold.median() / readCold.median(), openWarm.median() / readWarm.median());
  std::printf("P1 %6zu pages  ratio open / cat:       cold median %.2f, warm median %.2f\n", pages,
              openCold.median() / catCold.median(), openWarm.median() / catWarm.median());
  std::printf("P1 %6zu pages  memory after open: RSS %.0f MB, peak %.0f MB; page files %.0f MB (goal: peak <= 2 x %.0f + 50 = %.0f MB)\n",
              pages, rss.median(), hwm.median(), jsonMb, jsonMb, 2 * jsonMb + 50);
  std::filesystem::remove_all(library);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench_open: %s\n", e.what());
  return 1;
}
