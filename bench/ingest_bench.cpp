// The ingest pipeline's own work on a 10,000-page library of real text: listing, the
// decision prompt over every page, the compile, the candidate prefilter, reply parsing
// and validation, createPage, wikilink matching and persistRelations. The model is a
// zero-latency stand-in answering recorded valid replies, and the 150 ms head start of
// the decision is set to 0, so what is timed is this program's work only.
//
//   bench_ingest [google-benchmark flags]
//   TESSARON_BENCH_PAGES (default 10000), TESSARON_BENCH_DIR (default /tmp/tessaron-ingest-bench)
//
// BM_IngestCold: the first ingest of a freshly assembled core (its page cache empty).
// BM_IngestWarm: later ingests; counters p50_ms / p99_ms over all iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/context.h"
#include "app/core/event_bus.h"
#include "app/core/jobs.h"
#include "app/core/log.h"
#include "app/core/random.h"
#include "app/core/worker_pool.h"
#include "app/fs/disk_file_system.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/fs/library_locks.h"
#include "app/llm/fake_service.h"
#include "app/content/page_ref.h"
#include "app/content/wikilinks.h"
#include "app/llm/decision_prompt.h"
#include "app/llm/ingest_pipeline.h"
#include "app/llm/listed_pages.h"
#include "app/llm/relation_analysis.h"
#include "app/store/pages.h"
#include "app/store/relations.h"
#include "bench/support/library_generator.h"

namespace {

using namespace tessaron;
using llm::testing::Answer;
using llm::testing::FakeService;
using llm::testing::PromptKind;
using Clock = std::chrono::steady_clock;

// An empty variable is treated the same as an unset one.
std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

struct Environment {
  bench::Corpus corpus;
  bench::GeneratedLibrary library;
  std::string work;
};

Environment& environment() {
  // The environment is allocated once and never deleted, so the generated library outlives every
  // benchmark. It is built on first use, before any timing starts.
  static Environment* env = [] {
    auto* e = new Environment;
    e->work = envOr("TESSARON_BENCH_DIR", "/tmp/tessaron-ingest-bench");
    e->corpus = bench::loadCorpus();
    bench::GeneratorOptions options;
    // stoul throws on a value that is not a number, which ends the run before anything is
    // generated.
    options.pageCount = std::stoul(envOr("TESSARON_BENCH_PAGES", "10000"));
    e->library = bench::generateLibrary(e->work + "/library", options, e->corpus);
    std::fprintf(stderr, "library: %zu live pages, %zu relations, %.1f MB\n", e->library.liveIds.size(),
                 e->library.relations, static_cast<double>(e->library.bytes) / 1e6);
    // The log sink is silenced after the library is built, so logging adds nothing to the timed
    // ingest work.
    core::setLogSink([](core::LogLevel, const std::string&) {});
    return e;
  }();
  return *env;
}

// One assembled core over the generated library, with the recorded replies.
class Core {
 public:
  // Members are initialised in declaration order, not list order. location_ needs kv_, jobs_ needs
  // events_ and pool_, and ctx_ binds references to all of them, so ctx_ must stay declared last.
  explicit Core(Environment& env)
      : location_(kv_, env.work + "/appdata", true), random_(7), pool_(1), jobs_(events_, pool_),
        ctx_{files_, kv_, location_, locks_, clock_, random_, events_, jobs_} {
    location_.setLibraryOverride(env.work + "/library");
    ctx_.service = &service_;
    service_.keepBodies(false);
    // A compile reply of the usual size, with links to pages the library holds.
    const auto& titles = env.library.liveTitles;
    std::string body;
    // Twelve paragraphs of about 200 filler characters each give the compile reply a realistic
    // size.
    for (int i = 0; i < 12; ++i) body += "<p>段落 " + std::to_string(i) + "：" + std::string(200, 'x') + "</p>";
    const Json compiled{{"title", "内存管理笔记"},
                        {"summary", "所有权、借用与生命周期如何决定内存何时释放"},
                        {"pageTypes", {"concept", "note"}},
                        {"tags", {"内存管理", "所有权"}},
                        {"relatedTopics", Json::array({Json{{"slug", "memory"}, {"title", titles[3]}}})},
                        {"body_html", body}};
    // The compile reply is wrapped in a json code fence, so parsing has to extract the object from
    // the fenced text.
    service_.setDefault(PromptKind::Compile, Answer::text("```json\n" + compiled.dump() + "\n```"));
    service_.setDefault(PromptKind::Decision, Answer::text(R"({"action":"create","reason":"新主题"})"));
    Json relations = Json::array();
    // This links to the slugs at indices 0, 97 and 194, with confidences 0.7, 0.55 and 0.4, so the
    // library needs at least 195 live pages.
    for (int i = 0; i < 3; ++i)
      relations.push_back(Json{{"slug", env.library.liveSlugs[static_cast<std::size_t>(i * 97)]},
                               {"relationType", "related"}, {"confidence", 0.7 - i * 0.15}, {"reason", "同一主题"}});
    service_.setDefault(PromptKind::Relations, Answer::text(Json{{"relations", relations}}.dump()));
  }
  core::Context& ctx() { return ctx_; }

 private:
  fs::MemoryKeyValueStore kv_;
  fs::DiskFileSystem files_;
  fs::LibraryLocation location_;
  fs::LibraryLocks locks_;
  core::SystemClock clock_;
  core::SeededRandom random_;
  core::EventBus events_;
  core::WorkerPool pool_;
  core::JobManager jobs_;
  FakeService service_;
  core::Context ctx_;
};

// Material: a section of a manual page, with a link to an existing title now and then.
llm::IngestInput material(Environment& env, std::mt19937_64& rng) {
  // Both modulo picks divide by the collection size, so the corpus must hold at least one
  // document, and each document at least one section.
  const auto& doc = env.corpus.documents[rng() % env.corpus.documents.size()];
  const auto& section = doc.sections[rng() % doc.sections.size()];
  std::string text = section.heading + "\n";
  for (const auto& p : section.paragraphs) text += p + "\n";
  // A wikilink to a random live title gives wikilink matching at least one hit per ingest.
  text += "参见 [[" + env.library.liveTitles[rng() % env.library.liveTitles.size()] + "]]\n";
  std::string html = "<h2>" + section.heading + "</h2>";
  for (const auto& p : section.paragraphs) html += "<p>" + p + "</p>";
  // The title is the document's description, or its name when that is empty. The delta is a single
  // insert holding the plain text, and the HTML carries the same heading and paragraphs.
  return {doc.description.empty() ? doc.name : doc.description, html, Json{{"ops", Json::array({Json{{"insert", text}}})}}, ""};
}

llm::IngestHooks noDelay() {
  llm::IngestHooks hooks;
  hooks.compileDelay = std::chrono::milliseconds(0);
  return hooks;
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  // The index is floor(q * n), capped at n - 1. For example, with n = 200, q = 0.99 gives index
  // 198 and q = 0.5 gives index 100.
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

void BM_IngestCold(benchmark::State& state) {
  Environment& env = environment();
  std::mt19937_64 rng(11);
  for (auto _ : state) {
    // Timing is paused while the core is built and the material drawn, and again while it is
    // destroyed, so only ingestMaterial is timed.
    state.PauseTiming();
    auto core = std::make_unique<Core>(env);
    const auto input = material(env, rng);
    state.ResumeTiming();
    benchmark::DoNotOptimize(llm::ingestMaterial(core->ctx(), input, noDelay()));
    state.PauseTiming();
    core.reset();
    state.ResumeTiming();
  }
}
// Three iterations, each with a fresh core. Process CPU time also counts the worker pool's thread.
BENCHMARK(BM_IngestCold)->Iterations(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_IngestWarm(benchmark::State& state) {
  Environment& env = environment();
  Core core(env);
  std::mt19937_64 rng(12);
  // This call runs before the benchmark loop, so filling the cache is never timed.
  llm::ingestMaterial(core.ctx(), material(env, rng), noDelay());  // fills the page cache
  std::vector<double> samples;
  for (auto _ : state) {
    const auto input = material(env, rng);
    const auto start = Clock::now();
    benchmark::DoNotOptimize(llm::ingestMaterial(core.ctx(), input, noDelay()));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The manual time is the steady-clock span of the ingest call alone; the same span, in
    // milliseconds, feeds the percentiles.
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1000);
  }
  state.counters["p50_ms"] = percentile(samples, 0.5);
  state.counters["p99_ms"] = percentile(samples, 0.99);
}
BENCHMARK(BM_IngestWarm)->UseManualTime()->MeasureProcessCPUTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// Where the time of a warm ingest goes: the steps on their own, on the same library.
void BM_StepListPages(benchmark::State& state) {
  Core core(environment());
  // The untimed first listing fills the cache, so the loop measures the cached path.
  store::listPageEntries(core.ctx());
  for (auto _ : state) {
    const auto entries = store::listPageEntries(core.ctx());
    benchmark::DoNotOptimize(llm::listedPagesFromCache(entries));
  }
}
BENCHMARK(BM_StepListPages)->Unit(benchmark::kMillisecond);

// For comparison: the same listing as PageSummary records (what screens receive).
void BM_StepListPagesAsSummaries(benchmark::State& state) {
  Core core(environment());
  store::listPages(core.ctx());
  for (auto _ : state) benchmark::DoNotOptimize(store::listPages(core.ctx()));
}
BENCHMARK(BM_StepListPagesAsSummaries)->Unit(benchmark::kMillisecond);

void BM_StepDecisionPrompt(benchmark::State& state) {
  Core core(environment());
  const auto entries = store::listPageEntries(core.ctx());
  const auto pages = llm::listedPagesFromCache(entries);
  for (auto _ : state) {
    std::vector<llm::DecisionCandidate> candidates;
    candidates.reserve(pages.size());
    // The candidates are rebuilt on every iteration, so their copying counts toward the prompt's
    // cost.
    for (const auto& p : pages) candidates.push_back({p.id, p.title, p.slug, p.preview});
    benchmark::DoNotOptimize(llm::decisionUserMessage("标题", "<p>内容</p>", candidates));
  }
}
BENCHMARK(BM_StepDecisionPrompt)->Unit(benchmark::kMillisecond);

void BM_StepProposeRelations(benchmark::State& state) {
  Environment& env = environment();
  Core core(env);
  const auto entries = store::listPageEntries(core.ctx());
  const auto pages = llm::listedPagesFromCache(entries);
  // The text links once to a live title and once to a title the library lacks, so matching sees
  // both a hit and a miss.
  const Json page{{"id", "new"}, {"title", "内存管理"}, {"pageTypes", {"concept"}}, {"tags", {"内存"}},
                  {"content", {{"text", "参见 [[" + env.library.liveTitles[5] + "]] 和 [[不存在的页]]"}}},
                  {"createdAt", "2025-06-01T00:00:00.000Z"}};
  for (auto _ : state) {
    const auto matches = llm::matchAnchorsToListed(
        content::extractWikilinkAnchors(page["content"]["text"].get<std::string>()), pages, "new");
    benchmark::DoNotOptimize(llm::proposeRelations(core.ctx(), page, pages, matches));
  }
}
BENCHMARK(BM_StepProposeRelations)->Unit(benchmark::kMillisecond);

void BM_StepCreateAndPersist(benchmark::State& state) {
  Environment& env = environment();
  Core core(env);
  std::mt19937_64 rng(13);
  store::listPages(core.ctx());
  for (auto _ : state) {
    const auto input = material(env, rng);
    // A fresh id per iteration means each pass creates a new page, so the library grows throughout
    // the benchmark.
    const std::string id = core.ctx().random.uuidV4();
    const Json record = store::createPage(core.ctx(), Json{{"id", id}, {"title", input.title}, {"delta", input.delta},
                                                          {"llmResponse", {{"pageTypes", {"concept"}}}}});
    Json relations = Json::array();
    // These relations link to the slugs at indices 0, 31 and 62.
    for (int i = 0; i < 3; ++i)
      relations.push_back(Json{{"slug", env.library.liveSlugs[static_cast<std::size_t>(i * 31)]},
                               {"relationType", "related"}, {"confidence", 0.7}});
    store::persistRelations(core.ctx(), Json{{"sourceId", id}, {"sourceTitle", record["title"]},
                                             {"sourceSlug", record["slug"]}, {"relations", relations}});
  }
}
BENCHMARK(BM_StepCreateAndPersist)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
