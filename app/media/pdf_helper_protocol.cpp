/*
 * Encodes and decodes the frames a helper process writes. encodeHelperFrame builds one frame.
 * PdfHelperReader::feed buffers chunks in pending_, parses each complete header and payload, and
 * hands them to frame, which sets the page count, pages, error and end flags. A frame may be split
 * across chunks anywhere, and an incomplete tail waits for the next feed.
 */
#include "app/media/pdf_helper_protocol.h"

#include <algorithm>

namespace tessaron::media {

// For tag 'T' and payload "one\ntwo" the result is "T 7\none\ntwo"; the 16 spare bytes cover the
// tag, space, length digits and line feed.
std::string encodeHelperFrame(char tag, std::string_view payload) {
  std::string out;
  out.reserve(payload.size() + 16);
  out.push_back(tag);
  out.push_back(' ');
  out += std::to_string(payload.size());
  out.push_back('\n');
  out.append(payload);
  return out;
}

void PdfHelperReader::feed(std::string_view chunk) {
  if (broken_ || finished_) {
    if (!chunk.empty() && finished_) broken_ = true;
    return;
  }
  pending_.append(chunk);
  std::size_t pos = 0;
  while (!finished_ && !broken_) {
    const std::size_t newline = pending_.find('\n', pos);
    if (newline == std::string::npos) {
      // A header is at most a tag, a space and a length; anything longer is not one.
      if (pending_.size() - pos > 24) broken_ = true;
      break;
    }
    // Needs a tag, a space and at least one digit before the line feed; this also keeps
    // pending_[pos + 1] inside the header.
    if (newline - pos < 3 || pending_[pos + 1] != ' ') {
      broken_ = true;
      break;
    }
    std::size_t length = 0;
    for (std::size_t i = pos + 2; i < newline; ++i) {
      const char c = pending_[i];
      // More than nine digits are refused, so length stays below 10^9 and cannot overflow before
      // the size limit is checked.
      if (c < '0' || c > '9' || newline - pos - 2 > 9) {
        broken_ = true;
        return;
      }
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    if (length > kMaxHelperFrameBytes) {
      broken_ = true;
      break;
    }
    if (pending_.size() - (newline + 1) < length) break;  // the payload is still coming
    const char tag = pending_[pos];
    std::string payload = pending_.substr(newline + 1, length);
    pos = newline + 1 + length;
    frame(tag, std::move(payload));
  }
  // Nothing may follow the final frame.
  if (finished_ && pos < pending_.size()) broken_ = true;
  pending_.erase(0, std::min(pos, pending_.size()));
}

void PdfHelperReader::frame(char tag, std::string payload) {
  switch (tag) {
    case 'P': {
      if (pageCount_ || payload.empty() || payload.size() > 12) {
        broken_ = true;
        return;
      }
      long long n = 0;
      for (char c : payload) {
        if (c < '0' || c > '9') {
          broken_ = true;
          return;
        }
        n = n * 10 + (c - '0');
      }
      pageCount_ = n;
      return;
    }
    case 'T':
      if (!pageCount_) {
        broken_ = true;
        return;
      }
      pages_.push_back(std::move(payload));
      return;
    case 'E':
      error_ = std::move(payload);
      finished_ = true;
      return;
    case 'O':
      outOfTime_ = true;
      finished_ = true;
      return;
    case 'D':
      finished_ = true;
      return;
    default:
      broken_ = true;
  }
}

}  // namespace tessaron::media
