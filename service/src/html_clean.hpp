#pragma once
// HTML cleaning over gumbo's parse tree: a whitelist serializer (no scripts, styles,
// event handlers or javascript: links) and a plain-text rendering with block breaks.

#include <gumbo.h>

#include <functional>
#include <string>
#include <string_view>

namespace tessaron::service {

struct CleanOptions {
  // Absolute base address for relative links and images; empty keeps them as written.
  std::string baseUrl;
  // Replaces each image; receives the resolved address and the alt text and returns
  // the HTML to emit. Without it, images with an http(s) or media/ address are kept.
  std::function<std::string(const std::string& src, const std::string& alt)> onImage;
  // Drop navigation, headers, footers, asides, forms and elements whose class or id
  // marks them as menus, sharing bars, comments or advertisements.
  bool dropBoilerplate = false;
  // Writes the HTML of a text node instead of the escaped text when it returns true.
  std::function<bool(const GumboNode* textNode, std::string& out)> onText;
};

std::string escapeHtml(std::string_view text);

// Clean HTML of a fragment or document (the body's content).
std::string cleanHtml(const std::string& html, const CleanOptions& options = {});
// Plain text of a fragment or document: blocks separated by line breaks.
std::string htmlToText(const std::string& html);

// Tree-level versions, for callers that already hold a parse tree.
void serializeClean(const GumboNode* node, const CleanOptions& options, std::string& out);
void appendText(const GumboNode* node, std::string& out);
bool isDroppedElement(const GumboNode* node, bool dropBoilerplate);
const GumboNode* findBody(const GumboNode* root);
std::string attribute(const GumboNode* node, const char* name);

}  // namespace tessaron::service
