// tessaron-pdf-text: reads a PDF on standard input and writes the text of its pages on
// standard output in the frames of app/media/pdf_helper_protocol.h. It runs as a child
// of the application so that a document that makes the PDF library hang or crash costs
// only this process. Usage: tessaron-pdf-text BUDGET_MS
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/media/pdf_helper_protocol.h"

namespace {

using tessaron::media::encodeHelperFrame;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Everything read past this many bytes of page text is not needed: the application
// keeps far less, and still knows the text was longer.
constexpr std::size_t kMaxTotalText = 8 * 1024 * 1024;

bool writeAll(const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(1, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool emit(char tag, const std::string& payload = {}) { return writeAll(encodeHelperFrame(tag, payload)); }

// A bomb of a document may ask for unbounded memory or loop in the parser: the kernel
// stops this process long before it hurts the machine. (Address-sanitised test builds
// reserve huge address ranges up front, so there only the time limit applies.)
void limitResources(int budgetMs) {
  if (!kSanitized) {
    const rlim_t memory = rlim_t{2} * 1024 * 1024 * 1024;
    rlimit as{memory, memory};
    ::setrlimit(RLIMIT_AS, &as);
  }
  const rlim_t seconds = static_cast<rlim_t>(budgetMs / 1000 + 10);
  rlimit cpu{seconds, seconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  rlimit core{0, 0};
  ::setrlimit(RLIMIT_CORE, &core);
}

std::string readStandardInput() {
  std::string data;
  char buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

// The PDF library reports problems through this hook; the last one explains a document
// that fails to open.
void recordError(const std::string& message, void* closure) {
  constexpr std::string_view kPrefix = "error: ";
  *static_cast<std::string*>(closure) = message.starts_with(kPrefix) ? message.substr(kPrefix.size()) : message;
}

std::string utf8(const poppler::ustring& s) {
  const poppler::byte_array bytes = s.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

int main(int argc, char** argv) {
  const int budgetMs = argc > 1 ? std::atoi(argv[1]) : 15000;
  limitResources(budgetMs);
  const auto start = std::chrono::steady_clock::now();
  const std::string data = readStandardInput();
  std::string lastError;
  poppler::set_debug_error_function(recordError, &lastError);
  if (data.empty()) return emit('E', "文件是空的") ? 0 : 1;
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) return emit('E', "文件过大") ? 0 : 1;

  std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
  if (!doc) {
    return emit('E', lastError.empty() ? "无法打开 PDF(文件已损坏或不是 PDF)" : "无法打开 PDF:" + lastError) ? 0 : 1;
  }
  if (doc->is_locked()) return emit('E', "PDF 已加密,需要密码才能读取文字") ? 0 : 1;
  const int pages = doc->pages();
  if (pages < 0) return emit('E', "无法读取页数") ? 0 : 1;
  if (!emit('P', std::to_string(pages))) return 1;

  std::size_t total = 0;
  for (int i = 0; i < pages; ++i) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (elapsed.count() > budgetMs) return emit('O') ? 0 : 1;
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) return emit('E', "第 " + std::to_string(i + 1) + " 页无法读取") ? 0 : 1;
    std::string text = utf8(page->text());
    // The page-break character the library ends pages with is not text.
    std::erase(text, '\f');
    total += text.size();
    if (text.size() > tessaron::media::kMaxHelperFrameBytes) text.resize(tessaron::media::kMaxHelperFrameBytes);
    if (!emit('T', text)) return 1;
    if (total > kMaxTotalText) break;
  }
  return emit('D') ? 0 : 1;
}
