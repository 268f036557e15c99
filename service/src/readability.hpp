#pragma once
// Readable-content extraction for URL import: picks the article element of a page,
// drops navigation, scripts and styles, and stands a unique token in for each image.

#include <string>
#include <vector>

namespace tessaron::service {

struct ArticleImage {
  std::string src;  // absolute address
  std::string token;
  std::string alt;
};

struct Article {
  std::string title;
  std::string text;         // plain text, paragraphs separated by blank lines
  std::string contentHtml;  // cleaned article HTML; images replaced by tokens
  std::vector<ArticleImage> images;
};

inline constexpr std::size_t kMaxArticleImages = 200;

// `html` must be UTF-8; `pageUrl` is the final address, for relative links.
Article extractArticle(const std::string& html, const std::string& pageUrl);

// Re-encodes a page to UTF-8 using the charset of the Content-Type header or of a
// <meta> tag; pages already in UTF-8, or in a charset iconv does not know, pass unchanged.
std::string toUtf8(const std::string& body, const std::string& contentType);

}  // namespace tessaron::service
