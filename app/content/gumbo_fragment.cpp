#include "app/content/gumbo_fragment.h"

#include <string>

#include "app/content/nesting_guard.h"

namespace tessaron::content {

namespace {
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kAlign = alignof(std::max_align_t);
}  // namespace

GumboFragment::GumboFragment(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &GumboFragment::allocate;
  options.deallocator = &GumboFragment::release;
  options.userdata = this;
  options.fragment_context = GUMBO_TAG_DIV;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  options.max_errors = 0;  // nobody reads parse errors; don't collect them
  input_ = limitHtmlNesting(html);
  output_ = gumbo_parse_with_options(&options, input_.data(), input_.size());
}

// The tree is never walked for freeing: the arena goes as a whole.
GumboFragment::~GumboFragment() = default;

void* GumboFragment::allocate(void* self, size_t size) {
  auto* f = static_cast<GumboFragment*>(self);
  const std::size_t rounded = (size + kAlign - 1) / kAlign * kAlign;
  if (rounded > kBlockSize / 4) {
    // Large buffers get a block of their own.
    f->large_.push_back(std::make_unique<unsigned char[]>(rounded));
    return f->large_.back().get();
  }
  if (f->blocks_.empty() || f->used_ + rounded > f->capacity_) {
    f->blocks_.push_back(std::make_unique<unsigned char[]>(kBlockSize));
    f->used_ = 0;
    f->capacity_ = kBlockSize;
  }
  void* p = f->blocks_.back().get() + f->used_;
  f->used_ += rounded;
  return p;
}

void GumboFragment::release(void*, void*) {}

}  // namespace tessaron::content
