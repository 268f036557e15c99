#pragma once
// Small PDFs written from scratch, for tests, benchmarks and fuzzing seeds: text pages
// in a standard font (no embedded font, as many office exports do), and hostile
// documents (deep nesting, a page tree that claims a billion pages and loops). Not used
// by the application.
#include <cstdint>
#include <string>
#include <vector>

namespace tessaron::media::testing {

inline std::string pdfLiteral(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + ")";
}

// Objects numbered from 1 in the order given; writes the cross-reference table.
inline std::vector<std::uint8_t> assemblePdf(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string n = std::to_string(offset);
    pdf += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return std::vector<std::uint8_t>(pdf.begin(), pdf.end());
}

// `pages` pages, each showing `linesPerPage` lines made by `line(page, lineIndex)`.
template <class LineFn>
std::vector<std::uint8_t> textPdf(int pages, int linesPerPage, LineFn line) {
  std::vector<std::string> objects(3);
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    const std::size_t pageObject = objects.size() + 1;
    kids += std::to_string(pageObject) + " 0 R ";
    std::string content = "BT /F1 10 Tf 12 TL 50 800 Td\n";
    for (int l = 0; l < linesPerPage; ++l) content += pdfLiteral(line(p, l)) + " Tj T*\n";
    content += "ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(pageObject + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return assemblePdf(objects);
}

// A page tree nested `depth` arrays deep.
inline std::vector<std::uint8_t> deeplyNestedPdf(int depth) {
  return assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                      "<< /Type /Pages /Kids " + std::string(static_cast<std::size_t>(depth), '[') +
                          std::string(static_cast<std::size_t>(depth), ']') + " /Count 1 >>"});
}

// A page tree that claims a billion pages and lists itself as its only kid.
inline std::vector<std::uint8_t> loopingPageTreePdf() {
  return assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 2 0 R] /Count 1000000000 >>"});
}

}  // namespace tessaron::media::testing
