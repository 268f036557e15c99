#pragma once
// The numbers that bound what enters the media folder and how much work a PDF may cost.
#include <cstddef>
#include <cstdint>

namespace tessaron::media {

// Images inserted in the editor.
inline constexpr std::uint64_t kMaxImageBytes = 20971520;  // 20 MB
// Videos inserted in the editor.
inline constexpr std::uint64_t kMaxVideoBytes = 209715200;  // 200 MB
// PDFs: the reader does not preview larger ones in the page; larger files are still
// stored, and their text extracted.
inline constexpr std::uint64_t kMaxPdfViewBytes = 20971520;
// PDF text kept in the embed, in characters (code points).
inline constexpr std::size_t kPdfTextStoreLimit = 30000;
// Time budget of PDF text extraction.
inline constexpr int kPdfExtractBudgetMs = 15000;
// Non-whitespace characters a PDF's text needs to count as searchable.
inline constexpr std::size_t kMinTextLayerChars = 20;
// Attachment display names, in characters.
inline constexpr std::size_t kAttachmentNameMax = 100;
// How long getMediaUsage answers from its cache.
inline constexpr std::int64_t kMediaUsageCacheMs = 120000;

}  // namespace tessaron::media
