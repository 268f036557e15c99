#pragma once
// The block cards that stand for PDF and video attachments in rendered pages.
// Pure; safe to call concurrently.
#include <string>

#include "app/content/delta.h"

namespace tessaron::content {

// div.ts-pdf-card with data-pdf-* attributes, name, badges, meta and hint; "" when the
// path is empty.
std::string pdfEmbedCardHtml(const PdfEmbed& pdf);
// div.ts-video-card with data-video-* attributes, name, meta and hint; "" when the path
// is empty.
std::string videoEmbedCardHtml(const VideoEmbed& video);

}  // namespace tessaron::content
