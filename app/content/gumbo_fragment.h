#pragma once
// An HTML fragment parsed by gumbo as the content of a div. All of the parser's memory
// comes from one arena that is released at once: gumbo frees trees recursively, which
// deeply nested hostile markup would turn into a stack overflow, and bulk release is
// also faster. Nesting beyond kMaxHtmlNesting is flattened first (nesting_guard.h).
// Not copyable; one instance per thread.
#include <gumbo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::content {

class GumboFragment {
 public:
  explicit GumboFragment(std::string_view html);
  ~GumboFragment();
  GumboFragment(const GumboFragment&) = delete;
  GumboFragment& operator=(const GumboFragment&) = delete;

  // The wrapper element whose children are the fragment's nodes; null if parsing failed.
  const GumboNode* root() const { return output_ != nullptr ? output_->root : nullptr; }

 private:
  static void* allocate(void* self, size_t size);
  static void release(void* self, void* ptr);

  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  std::vector<std::unique_ptr<unsigned char[]>> large_;
  std::size_t used_ = 0;       // bytes used in the last block
  std::size_t capacity_ = 0;   // size of the last block
  std::string input_;  // the parsed text: gumbo keeps pointers into it
  GumboOutput* output_ = nullptr;
};

}  // namespace tessaron::content
