/*
 * Serves the interface files embedded in the program. A URL path is looked up in a generated
 * perfect hash; the slot gives an index into kAssetEntries, and that entry's Brotli bytes are
 * either decompressed into an Asset or returned as stored. The file also builds the page's
 * security policy, whose script-src lists a SHA-256 hash of each inline script in /index.html,
 * computed once on first use. Alongside that it maps extensions to content types, recognises the
 * client-routed screen paths and adds the theme attribute to the shell.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>
#include <sodium.h>

#include <cstring>
#include <stdexcept>

#include "assets/asset_entry.h"

namespace tessaron::assets {
// Declared in this namespace so the lookups below can index the table by hash slot.
extern const AssetEntry kAssetEntries[];
extern const std::size_t kAssetCount;
}  // namespace tessaron::assets

namespace {
// gperf output; it uses old-style casts and register-free C++ that trips our warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "assets_hash.inc"
#pragma GCC diagnostic pop
}  // namespace

namespace tessaron::assets {

namespace {
// The buffer is sized to the recorded original size. outSize goes in as the capacity and comes
// back as the decoded length, so a short result counts as corruption just as a decoder failure
// does.
std::string decompress(const AssetEntry& e) {
  std::string out(e.size, '\0');
  std::size_t outSize = e.size;
  // A zero-size asset skips the decoder and yields an empty body.
  if (e.size == 0) return out;
  if (BrotliDecoderDecompress(e.compressedSize, e.data, &outSize, reinterpret_cast<std::uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      outSize != e.size) {
    throw std::runtime_error(std::string("corrupt embedded asset: ") + e.path);
  }
  return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string base64(const unsigned char* data, std::size_t size) {
  // The encoded length includes the terminating NUL, which strlen then trims. For example, a
  // 32-byte digest gets a 45-byte buffer and ends up as 44 characters.
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Hashes of the inline scripts of the page shell, so the policy allows exactly them.
std::string inlineScriptHashes(const std::string& html) {
  std::string out;
  std::size_t pos = 0;
  // Each script runs from "<script" to the first '>' (its tag), and its body runs up to the next
  // "</script>".
  while ((pos = html.find("<script", pos)) != std::string::npos) {
    const auto tagEnd = html.find('>', pos);
    // If a tag is left unclosed or a closing tag is missing, scanning stops, and no later script
    // gets a hash.
    if (tagEnd == std::string::npos) break;
    const std::string_view tag(html.data() + pos, tagEnd - pos);
    const auto close = html.find("</script>", tagEnd);
    if (close == std::string::npos) break;
    // Only tags without " src=" (with its leading space) are hashed; external scripts fall under
    // script-src 'self'.
    if (tag.find(" src=") == std::string_view::npos) {
      unsigned char digest[crypto_hash_sha256_BYTES];
      // The hash covers exactly the bytes between '>' and "</script>", whitespace included, which
      // is the text a browser hashes for the comparison.
      crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(html.data() + tagEnd + 1), close - tagEnd - 1);
      out += " 'sha256-" + base64(digest, sizeof digest) + "'";
    }
    // The scan resumes at the closing tag, so a "<script" inside a script body is never taken as a
    // new tag.
    pos = close;
  }
  return out;
}
}  // namespace

std::string contentTypeFor(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"}, {".woff2", "font/woff2"}, {".woff", "font/woff"},
      {".png", "image/png"}, {".json", "application/json"}, {".wasm", "application/wasm"},
      {".ico", "image/x-icon"}, {".txt", "text/plain; charset=utf-8"}};
  // The first matching suffix wins. Matching is case-sensitive, so an upper-case extension falls
  // through to the default.
  for (const auto& [ext, type] : types)
    if (endsWith(path, ext)) return std::string(type);
  return "application/octet-stream";
}

std::optional<Asset> findAsset(std::string_view urlPath) {
  if (urlPath == "/") urlPath = "/index.html";
  const AssetSlot* slot = AssetPathHash::find(urlPath.data(), urlPath.size());
  if (slot == nullptr) return std::nullopt;
  const AssetEntry& e = kAssetEntries[slot->index];
  // The returned path is the entry's own, so "/" comes back as "/index.html". The body is
  // decompressed again on every call.
  return Asset{e.path, contentTypeFor(e.path), decompress(e)};
}

std::optional<std::string_view> findBrotliAsset(std::string_view urlPath) {
  if (urlPath == "/") urlPath = "/index.html";
  const AssetSlot* slot = AssetPathHash::find(urlPath.data(), urlPath.size());
  if (slot == nullptr) return std::nullopt;
  const AssetEntry& e = kAssetEntries[slot->index];
  // The view points into the static table and is not a copy.
  return std::string_view(reinterpret_cast<const char*>(e.data), e.compressedSize);
}

std::size_t assetCount() { return kAssetCount; }

bool isInterfaceAddress(std::string_view path) {
  static constexpr std::string_view exact[] = {"/login", "/register", "/setup-recovery-key", "/restore", "/recycle-bin",
                                                "/new", "/settings", "/ask", "/graph", "/diary"};
  for (auto e : exact)
    if (path == e) return true;
  // A prefix matches only when exactly one non-empty segment follows it: "/entry/abc" qualifies,
  // but "/entry/" and "/entry/a/b" do not.
  for (std::string_view prefix : {std::string_view("/entry/"), std::string_view("/edit/")})
    if (path.starts_with(prefix) && path.size() > prefix.size() && path.find('/', prefix.size()) == std::string_view::npos)
      return true;
  return false;
}

std::string contentSecurityPolicy(const std::string& connectExtra) {
  // The static initialiser runs once, even with concurrent callers. If sodium_init fails or the
  // shell is missing, the hash list is empty, so no inline script is allowed.
  static const std::string hashes = [] {
    if (sodium_init() < 0) return std::string();
    auto index = findAsset("/index.html");
    return index ? inlineScriptHashes(index->body) : std::string();
  }();
  // Each hash already begins with a space, so the list can be joined directly after
  // 'wasm-unsafe-eval'.
  std::string policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'" + hashes +
                       "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
                       "connect-src 'self'";
  // connectExtra is appended verbatim after 'self' in connect-src.
  if (!connectExtra.empty()) policy += " " + connectExtra;
  policy += "; object-src 'none'; base-uri 'none'";
  return policy;
}

std::string withThemeMode(const std::string& html, const std::string& mode) {
  // Only the three known words are accepted, so nothing else can be written into the attribute.
  if (mode != "light" && mode != "dark" && mode != "system") return html;
  const auto at = html.find("<html");
  if (at == std::string::npos) return html;
  std::string out = html;
  // at + 5 is just past the five characters of "<html", so the attribute comes before any existing
  // ones; only the first "<html" found is changed.
  out.insert(at + 5, " data-theme=\"" + mode + "\"");
  return out;
}

}  // namespace tessaron::assets
