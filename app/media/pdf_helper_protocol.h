#pragma once
// What the PDF text helper process writes on its standard output, and the reader the
// application decodes it with. The stream is a sequence of frames, each a tag letter, a
// space, the payload length in decimal, a line feed and the payload:
//
//   P  the document's page count (decimal text), once, after the document opened
//   T  the text of the next page, lines separated by "\n"
//   E  an error message (opening failed, or a page could not be read); ends the stream
//   O  the time budget ran out before the next page; ends the stream
//   D  every page was read; ends the stream
//
// The reader treats the stream as outside input: a helper that crashed mid-frame, or
// wrote anything else, leaves the reader "broken" with what it had decoded until then.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::media {

// Limits the reader enforces on a frame's payload.
inline constexpr std::size_t kMaxHelperFrameBytes = 16 * 1024 * 1024;

std::string encodeHelperFrame(char tag, std::string_view payload);

class PdfHelperReader {
 public:
  // Feeds the next chunk of the helper's output. Never throws.
  void feed(std::string_view chunk);

  std::optional<long long> pageCount() const { return pageCount_; }
  const std::vector<std::string>& pages() const { return pages_; }
  std::optional<std::string> error() const { return error_; }
  bool outOfTime() const { return outOfTime_; }
  // A final frame (E, O or D) arrived.
  bool finished() const { return finished_; }
  // Something other than a well-formed frame arrived (nothing after it is read).
  bool broken() const { return broken_; }

 private:
  void frame(char tag, std::string payload);

  std::string pending_;
  std::optional<long long> pageCount_;
  std::vector<std::string> pages_;
  std::optional<std::string> error_;
  bool outOfTime_ = false;
  bool finished_ = false;
  bool broken_ = false;
};

}  // namespace tessaron::media
