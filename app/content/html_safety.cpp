/*
 * Checks rendered HTML by parsing it as a div fragment through GumboFragment and walking every
 * node with an explicit stack. Each element below the wrapper root is tested first for its
 * namespace and tag, then for each attribute against a per-tag allow list, and finally for the
 * values of href, src, target, rel and class. Each breach adds one readable string. Findings are
 * kept even when the same one repeats, and their order follows the walk, not the document.
 */
#include "app/content/html_safety.h"

#include <gumbo.h>

#include <set>

#include "app/content/gumbo_fragment.h"
#include "app/content/image_url.h"
#include "app/text/lower_case.h"

namespace tessaron::content {

namespace {

const std::set<std::string>& allowedTags() {
  static const std::set<std::string> k{"p",  "h1", "h2", "h3",   "ul", "ol",  "li",  "blockquote", "pre",
                                       "strong", "em", "u", "s", "code", "a", "img", "div", "span"};
  return k;
}

bool attributeAllowed(const std::string& tag, const std::string& attr) {
  // A tag that is not listed here (li, pre, strong and the like) allows no attributes at all.
  if (tag == "a") return attr == "href" || attr == "class" || attr == "target" || attr == "rel";
  if (tag == "img") return attr == "src" || attr == "alt" || attr == "class" || attr == "width" || attr == "height";
  if (tag == "h1" || tag == "h2" || tag == "h3") return attr == "id";
  if (tag == "span") return attr == "class";
  if (tag == "div") {
    // These are the data attributes and class that the PDF and video block cards carry; anything
    // else on a div is reported.
    static const std::set<std::string> k{"class",          "data-pdf-path",   "data-pdf-bytes",   "data-pdf-pages",
                                         "data-pdf-scannable", "data-pdf-truncated", "data-name", "data-video-path",
                                         "data-video-bytes", "data-video-duration"};
    return k.count(attr) != 0;
  }
  if (tag == "p") return attr == "data-llm-pdf";
  return false;
}

bool classAllowed(const std::string& cls) {
  static const std::set<std::string> k{"ts-wikilink",  "ts-anchor",     "ts-inline-img", "ts-pdf-card",
                                       "ts-pdf-name",  "ts-pdf-badge",  "ts-pdf-meta",   "ts-pdf-hint",
                                       "ts-video-card", "ts-video-name", "ts-video-meta", "ts-video-hint",
                                       "ts-attachment-invalid", "ts-attachment-kind", "ts-attachment-message",
                                       "ts-attachment-name"};
  return k.count(cls) != 0;
}

bool hrefAllowed(const std::string& href) {
  return href.starts_with("http://") || href.starts_with("https://") ||
         href.starts_with("mailto:") || href.starts_with("wikilink://") ||
         href.starts_with("anchor://");
}

std::string nodeTag(const GumboNode* node) {
  const GumboElement& el = node->v.element;
  // Known tags take gumbo's normalized lowercase name. Unknown tags take their original text,
  // lowercased, so "<Code-Block>" is reported as "code-block".
  if (el.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(el.tag);
  GumboStringPiece original = el.original_tag;
  gumbo_tag_from_original_text(&original);
  return text::asciiLower(std::string_view(original.data, original.length));
}

void inspect(const GumboNode* node, std::vector<std::string>& problems) {
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    // A comment is reported by kind only; its text is not included.
    if (n->type == GUMBO_NODE_COMMENT) {
      problems.emplace_back("comment");
      continue;
    }
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& el = n->v.element;
    const std::string tag = nodeTag(n);
    // The root is the wrapper div that gumbo creates for the fragment context, not part of the
    // input, so only its descendants are checked.
    if (n != node) {
      // An svg or math element is reported even when its name is in the allowed set, so a single
      // element can give two findings.
      if (el.tag_namespace != GUMBO_NAMESPACE_HTML) problems.push_back("foreign element <" + tag + ">");
      if (allowedTags().count(tag) == 0) problems.push_back("element <" + tag + ">");
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
        const std::string name = a->name;
        const std::string value = a->value;
        // Because of the else-if chain, an attribute gives at most one finding. Values must match
        // exactly: target must be "_blank" and rel must be "noopener noreferrer".
        if (!attributeAllowed(tag, name)) {
          problems.push_back("attribute " + name + " on <" + tag + ">");
        } else if (name == "href" && !hrefAllowed(value)) {
          problems.push_back("href " + value);
        } else if (name == "src" && !isSafeImageValue(value)) {
          problems.push_back("src " + value);
        } else if (name == "target" && value != "_blank") {
          problems.push_back("target " + value);
        } else if (name == "rel" && value != "noopener noreferrer") {
          problems.push_back("rel " + value);
        } else if (name == "class") {
          std::size_t pos = 0;
          // The value is split on single spaces only, and empty pieces are skipped. For example,
          // "ts-anchor  x" yields "ts-anchor", "" and "x", reporting only "class x". A tab is not
          // a separator here.
          while (pos <= value.size()) {
            const std::size_t sp = value.find(' ', pos);
            const std::string cls = value.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
            if (!cls.empty() && !classAllowed(cls)) problems.push_back("class " + cls);
            if (sp == std::string::npos) break;
            pos = sp + 1;
          }
        }
      }
    }
    // Children are pushed in order and popped last-first, so siblings are inspected in reverse
    // document order.
    for (unsigned i = 0; i < el.children.length; ++i) stack.push_back(static_cast<const GumboNode*>(el.children.data[i]));
  }
}

}  // namespace

std::vector<std::string> findUnsafeHtml(std::string_view html) {
  std::vector<std::string> problems;
  const GumboFragment fragment(html);
  // A failed parse gives the single finding "unparseable".
  if (fragment.root() == nullptr) {
    problems.emplace_back("unparseable");
    return problems;
  }
  inspect(fragment.root(), problems);
  return problems;
}

}  // namespace tessaron::content
