#pragma once
// The block cards that stand for PDF and video attachments in rendered pages.
// Pure; safe to call concurrently.
#include <string>

#include "app/content/delta.h"

namespace tessaron::content {

// div.ts-pdf-card with data-pdf-* attributes, name, badges, meta and hint; "" when the
// path is empty. A path that is not "media/" + a content-hash file name (bodies are
// outside input) gives an inert div.ts-attachment-invalid reading "附件路径无效" with the
// name, carrying no path, so nothing can open it.
std::string pdfEmbedCardHtml(const PdfEmbed& pdf);
// div.ts-video-card with data-video-* attributes, name, meta and hint; "" when the path
// is empty; the inert card likewise for a path outside the media folder.
std::string videoEmbedCardHtml(const VideoEmbed& video);

}  // namespace tessaron::content
