/*
 * Compares UTF-8 strings under ICU's Chinese ("zh") collation. Each thread lazily builds and keeps
 * its own collator. It falls back to plain byte order when the collator cannot be created or a
 * comparison reports an error.
 */
#include "app/content/collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <memory>

namespace tessaron::content {

namespace {

// One collator per thread: compare() on a shared instance is not documented as safe.
icu::Collator* chineseCollator() {
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("zh"), status));
    // A failed createInstance leaves this thread's collator null, so every later call on the
    // thread takes the byte fallback.
    if (U_FAILURE(status)) c.reset();
    return c;
  }();
  return collator.get();
}

}  // namespace

int compareChinese(std::string_view a, std::string_view b) {
  if (icu::Collator* c = chineseCollator()) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = c->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
  }
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace tessaron::content
