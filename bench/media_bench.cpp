// Media: storing a 20 MB image against sha256sum + cp of the same file, PDF text
// extraction in pages per second, and the Markdown export of a 10,000-page library with
// 2,000 media files against cp -r of the library folder. Each figure is the first (cold)
// run of this process; the baselines run in the same process on the same files.
//
//   bench_media [workDir=/tmp/tessaron-media-bench] [pages=10000] [media=2000]
//
// The library is generated from real text (bench/support/library_generator.h); its media
// are images and videos of the sizes people keep (incompressible bytes behind each
// format's header), referenced from the pages' bodies.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/context.h"
#include "app/core/event_bus.h"
#include "app/core/jobs.h"
#include "app/core/random.h"
#include "app/core/worker_pool.h"
#include "app/fs/disk_file_system.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/fs/library_locks.h"
#include "app/media/image_insertion.h"
#include "app/media/markdown_export_flows.h"
#include "app/media/media_store.h"
#include "app/media/pdf_text.h"
#include "app/media/test_pdf_writer.h"
#include "bench/support/library_generator.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace tessaron;
namespace fsys = std::filesystem;

// Converts a steady_clock duration to fractional milliseconds, the unit in which every figure here
// is printed.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Times the whole shell invocation, including starting the shell, so a baseline pays for process
// creation as well as its work. A nonzero exit status prints the command and ends the program with
// code 1 before any ratio is printed.
double timeShell(const std::string& command) {
  const auto t0 = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "baseline failed: %s\n", command.c_str());
    std::exit(1);
  }
  return ms(Clock::now() - t0);
}

// Each 64-bit draw fills eight bytes, low byte first, and the inner bound stops at size. For size
// 12, i=0 fills bytes 0 to 7 and i=8 fills 8 to 11. The header is then written over the first
// bytes. Random bytes do not compress, so no stage can gain from compressing them.
std::vector<std::uint8_t> randomBytes(std::mt19937_64& rng, std::size_t size, std::string_view header) {
  std::vector<std::uint8_t> b(size);
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t r = rng();
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) b[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  std::copy(header.begin(), header.end(), b.begin());
  return b;
}

// The temporary stream closes when the statement ends. Nothing is flushed to disk here and write
// errors are not checked.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file through stream iterators. A file that cannot be opened yields an empty
// vector.
std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Members are built in declaration order, not initialiser order. So kv comes before location,
// events and pool come before jobs, and ctx, declared last, is built after every service it is
// given.
struct Core {
  explicit Core(const std::string& work, const std::string& library)
      : location(kv, work + "/appdata", true), pool(1), jobs(events, pool),
        ctx{files, kv, location, locks, clock, random, events, jobs} {
    // The generated library folder takes the place of whatever location would otherwise pick.
    location.setLibraryOverride(library);
  }
  fs::MemoryKeyValueStore kv;
  fs::DiskFileSystem files;
  fs::LibraryLocation location;
  fs::LibraryLocks locks;
  core::SystemClock clock;
  core::SeededRandom random{3};
  core::EventBus events;
  core::WorkerPool pool;
  core::JobManager jobs;
  core::Context ctx;
};

// Eight-byte PNG signature with its length given explicitly, used as the header of every generated
// image.
const std::string_view kPng("\x89PNG\r\n\x1a\n", 8);

// 20971520 bytes is 20 × 1048576. Each of the five runs uses its own source file, so no file is
// read twice by the stored-image path.
void storeImage(const std::string& work) {
  std::printf("\n== storing a 20 MB image (read from disk, checked, hashed, written durably)\n");
  const std::string library = work + "/store-library";
  // Every process stores into an empty library, whatever an earlier run left behind.
  fsys::remove_all(library);
  Core core(work, library);
  std::mt19937_64 rng(11);
  const int runs = 5;
  // The photos are on disk before the user picks one: written and flushed first, so no
  // run pays for flushing the bench's own preparation.
  std::vector<std::string> sources;
  for (int i = 0; i < runs; ++i) {
    sources.push_back(work + "/photo-" + std::to_string(i) + ".png");
    writeFile(sources.back(), randomBytes(rng, 20971520, kPng));
    // fsync on a read-only descriptor still flushes the file's written data. The return values are
    // ignored.
    const int fd = ::open(sources.back().c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
  }
  std::vector<double> ours, baseline;
  for (int i = 0; i < runs; ++i) {
    const std::string& source = sources[static_cast<std::size_t>(i)];
    const auto t0 = Clock::now();
    // The clock starts before the read, so reading 20 MB is inside our figure, just as sha256sum's
    // read is inside the baseline's.
    const auto bytes = core.files.readBytes(source);
    // The returned reference is relative to the library folder, which is how the size check below
    // joins it.
    const std::string ref = media::insertImage(core.ctx, *bytes, "image/png", "photo.png");
    ours.push_back(ms(Clock::now() - t0));
    // A stored file of any other size ends the run with code 1 before figures are printed.
    if (fsys::file_size(library + "/" + ref) != 20971520) std::exit(1);
    // The baseline hashes the same source, then copies it to its own copy-i.png, and runs right
    // after our store of that file.
    baseline.push_back(timeShell("sha256sum '" + source + "' > /dev/null && cp '" + source + "' '" + work + "/copy-" +
                                 std::to_string(i) + ".png'"));
  }
  // The first run is reported on its own as the cold figure.
  std::printf("first run: %.1f ms, sha256sum + cp: %.1f ms, ratio %.2f (target <= 2)\n", ours[0], baseline[0],
              ours[0] / baseline[0]);
  // Each series is sorted on its own, so the two medians can come from different runs. With runs =
  // 5, index 2 is exactly the middle one.
  std::sort(ours.begin(), ours.end());
  std::sort(baseline.begin(), baseline.end());
  std::printf("median of %d: %.1f ms vs %.1f ms, ratio %.2f\n", runs, ours[runs / 2], baseline[runs / 2],
              ours[runs / 2] / baseline[runs / 2]);
}

void extractPdf(const std::string& work) {
  std::printf("\n== PDF text extraction (helper process included)\n");
  // A report of 300 pages, 45 lines of prose each, as office programs export it.
  const bench::Corpus corpus = bench::loadCorpus(200);
  std::vector<std::string> lines;
  for (const auto& doc : corpus.documents) {
    if (doc.language != "en") continue;
    for (const auto& s : doc.sections)
      for (const auto& p : s.paragraphs)
        for (std::size_t at = 0; at + 90 <= p.size(); at += 90) lines.push_back(p.substr(at, 90));
  }
  const int pages = 300;
  const auto pdf = media::testing::textPdf(pages, 45, [&](int p, int l) { return lines[(p * 45 + l) % lines.size()]; });
  writeFile(work + "/report.pdf", pdf);
  // Only extraction is timed. Pages per second is pages / seconds, so 1500 ms for 300 pages prints
  // 200.
  const auto t0 = Clock::now();
  const auto r = media::extractPdfText(pdf);
  const double took = ms(Clock::now() - t0);
  std::printf("generated text PDF: %d pages, %.1f MB, %.0f ms: %.0f pages/s (target >= 50), %zu characters, ok=%d\n", pages,
              static_cast<double>(pdf.size()) / 1e6, took, pages / (took / 1000.0), r.text.size(), r.ok ? 1 : 0);
  // Two PDFs that ship with system packages are measured when present and skipped when not. Their
  // page count comes from the extractor's own result.
  for (const char* real : {"/usr/share/doc/libtasn1-doc/libtasn1.pdf", "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"}) {
    if (!fsys::exists(real)) continue;
    const auto bytes = readFile(real);
    const auto t1 = Clock::now();
    const auto rr = media::extractPdfText(bytes);
    const double t = ms(Clock::now() - t1);
    std::printf("%s: %lld pages, %.0f ms: %.0f pages/s\n", real, rr.pageCount, t, static_cast<double>(rr.pageCount) / (t / 1000.0));
  }
}

void exportLibrary(const std::string& work, std::size_t pages, std::size_t mediaCount) {
  std::printf("\n== Markdown export of %zu pages with %zu media files\n", pages, mediaCount);
  const std::string library = work + "/export-library";
  fsys::remove_all(library);
  const bench::Corpus corpus = bench::loadCorpus();
  bench::GeneratorOptions options;
  options.pageCount = pages;
  const auto lib = bench::generateLibrary(library, options, corpus);
  // The library is generated before Core is built, so the services open a folder whose pages
  // already exist.
  Core core(work, library);
  // Media: mostly photos of 30–400 KB, some short videos of about 1 MB; each referenced
  // from one page's body, as the editor inserts them.
  std::mt19937_64 rng(7);
  std::uint64_t mediaBytes = 0;
  for (std::size_t i = 0; i < mediaCount; ++i) {
    // Every twentieth item (i = 0, 20, 40 and so on) is a video of 1,000,000 to 1,199,999 bytes.
    // The rest are images of 30,000 to 399,999 bytes, so 2,000 media give 100 videos.
    const bool video = i % 20 == 0;
    const std::size_t size = video ? 1000000 + rng() % 200000 : 30000 + rng() % 370000;
    // The video header contains NUL bytes, so its length of 12 is passed explicitly. Built from
    // the literal alone, it would end at the first NUL.
    const auto bytes = randomBytes(rng, size, video ? std::string_view("\0\0\0\x18" "ftypisom", 12) : kPng);
    const std::string ref = media::saveImageBlob(core.ctx, bytes, video ? "mp4" : "png");
    mediaBytes += size;
    // With 10,000 live pages and 7 coprime to 10,000, media i goes to page 7i mod 10,000: i = 1429
    // lands on page 3, and no two of the first 10,000 media share a page.
    const std::string pagePath = library + "/pages/" + lib.liveIds[(i * 7) % lib.liveIds.size()] + ".json";
    Json page = Json::parse(readFile(pagePath));
    Json embed = video ? Json{{"localVideo", {{"path", ref}, {"videoBytes", size}}}} : Json{{"image", ref}};
    // Appends the embed and then a newline op to the page's delta, then rewrites the page with
    // two-space indentation.
    page["content"]["delta"]["ops"].push_back({{"insert", embed}});
    page["content"]["delta"]["ops"].push_back({{"insert", "\n"}});
    const std::string text = page.dump(2);
    writeFile(pagePath, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  std::printf("library: %zu live pages, %zu groups, %.1f MB of pages, %.1f MB of media\n", lib.liveIds.size(), lib.groups,
              static_cast<double>(lib.bytes) / 1e6, static_cast<double>(mediaBytes) / 1e6);

  // Both output folders are removed first, so the export starts empty and cp -r creates cp-out as
  // a copy rather than nesting the library inside an earlier one.
  const std::string out = work + "/export-out";
  fsys::remove_all(out);
  fsys::remove_all(work + "/cp-out");
  // Only writeLibraryMarkdown is timed. Generating the library and inserting media are outside the
  // figure.
  auto t0 = Clock::now();
  const auto result = media::writeLibraryMarkdown(core.ctx, out);
  const double ours = ms(Clock::now() - t0);
  const double baseline = timeShell("cp -r '" + library + "' '" + work + "/cp-out'");
  // Any page or media count that differs from what was generated, or any failed item, ends the run
  // with code 1 before the ratio is printed.
  if (result.pageCount != lib.liveIds.size() || result.mediaCount != mediaCount || !result.failed.empty()) {
    std::fprintf(stderr, "export incomplete: %zu pages, %zu media, %zu failed\n", result.pageCount, result.mediaCount,
                 result.failed.size());
    std::exit(1);
  }
  std::printf("export: %.0f ms (%zu pages, %zu media), cp -r: %.0f ms, ratio %.2f (target <= 3)\n", ours, result.pageCount,
              result.mediaCount, baseline, ours / baseline);
}

}  // namespace

// Arguments are positional. A non-numeric count makes stoul throw and ends the program. The stages
// run in order, and the whole work folder, outputs and copies included, is removed at the end.
int main(int argc, char** argv) {
  const std::string work = argc > 1 ? argv[1] : "/tmp/tessaron-media-bench";
  const std::size_t pages = argc > 2 ? std::stoul(argv[2]) : 10000;
  const std::size_t mediaCount = argc > 3 ? std::stoul(argv[3]) : 2000;
  fsys::create_directories(work);
  storeImage(work);
  extractPdf(work);
  exportLibrary(work, pages, mediaCount);
  fsys::remove_all(work);
  return 0;
}
