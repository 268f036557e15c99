/*
 * Chooses an update from a folder of release manifests. findUpdate parses every .json file, keeps
 * only versions above the current one, and retains the newest that has a download for the
 * target-arch key or a top-level url. It returns a reduced manifest. Signatures may be given
 * inline or as a relative .sig file, which resolveSignature reads and Base64-encodes. Versions are
 * ordered by compareVersions on their first three numeric parts.
 */
#include "releases.hpp"

#include <array>
#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>

#include "crypto_util.hpp"

namespace tessaron::service {
namespace {

std::array<long, 3> parts(const std::string& v) {
  std::array<long, 3> out{0, 0, 0};
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto end = v.find('.', start);
    const std::string p = v.substr(start, end == std::string::npos ? std::string::npos : end - start);
    long n = 0;
    auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), n);
    // A part with trailing text counts as 0, so "1.2.3-beta" gives {1,2,0}.
    out[i] = (ec == std::errc() && ptr == p.data() + p.size()) ? n : 0;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Reads the whole file as bytes. nullopt only when it cannot be opened.
std::optional<std::string> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Fills `signature` from `signature_file` (a minisign .sig file, sent Base64-encoded).
bool resolveSignature(nlohmann::json& entry, const std::filesystem::path& dir) {
  // An inline string signature wins, and signature_file is then ignored.
  if (entry.contains("signature") && entry["signature"].is_string()) return true;
  if (!entry.contains("signature_file") || !entry["signature_file"].is_string()) return false;
  const std::filesystem::path rel = entry["signature_file"].get<std::string>();
  // Absolute paths and any path containing "..", even "a..sig", are refused, which keeps reads
  // inside `dir`.
  if (rel.is_absolute() || rel.string().find("..") != std::string::npos) return false;
  const auto sig = readFile(dir / rel);
  if (!sig) return false;
  // The raw .sig bytes are Base64-encoded and replace the file reference in the entry.
  entry["signature"] = base64Encode(*sig);
  entry.erase("signature_file");
  return true;
}

}  // namespace

int compareVersions(const std::string& a, const std::string& b) {
  const auto pa = parts(a), pb = parts(b);
  for (std::size_t i = 0; i < 3; ++i) {
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  }
  return 0;
}

bool isVersionText(const std::string& v) {
  if (v.empty() || v.size() > 32) return false;
  int dots = 0;
  for (char c : v) {
    if (c == '.') ++dots;
    else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '+') return false;
  }
  return dots <= 3 && v.front() != '.' && v.back() != '.';
}

std::optional<nlohmann::json> findUpdate(const std::filesystem::path& dir, const std::string& target,
                                         const std::string& arch, const std::string& current) {
  std::error_code ec;
  // A missing or unreadable folder means no update rather than an error.
  if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
  std::optional<nlohmann::json> best;
  const std::string key = target + "-" + arch;
  for (const auto& f : std::filesystem::directory_iterator(dir, ec)) {
    if (f.path().extension() != ".json") continue;
    const auto text = readFile(f.path());
    // An unreadable file is parsed as "", which is discarded and logged like invalid JSON.
    auto m = nlohmann::json::parse(text.value_or(""), nullptr, false);
    if (m.is_discarded() || !m.is_object() || !m.contains("version") || !m["version"].is_string()) {
      std::cerr << "tessaron-service: skipping unreadable release manifest " << f.path().filename() << '\n';
      continue;
    }
    const std::string version = m["version"].get<std::string>();
    if (compareVersions(version, current) <= 0) continue;
    // On equal versions the manifest seen first is kept. Directory order is unspecified.
    if (best && compareVersions(version, (*best)["version"].get<std::string>()) <= 0) continue;
    nlohmann::json out{{"version", version},
                       {"notes", m.value("notes", std::string())},
                       {"pub_date", m.value("pub_date", std::string())}};
    // A platform entry for the key takes precedence. If that entry is invalid, the manifest is
    // skipped without falling back to its top-level url.
    if (m.contains("platforms") && m["platforms"].is_object() && m["platforms"].contains(key)) {
      nlohmann::json entry = m["platforms"][key];
      if (!entry.is_object() || !entry.contains("url") || !resolveSignature(entry, dir)) continue;
      out["platforms"] = nlohmann::json{{key, {{"url", entry["url"]}, {"signature", entry["signature"]}}}};
    } else if (m.contains("url") && m["url"].is_string()) {
      nlohmann::json top = m;
      if (!resolveSignature(top, dir)) continue;
      out["url"] = top["url"];
      out["signature"] = top["signature"];
    } else {
      continue;  // nothing downloadable for this platform
    }
    best = std::move(out);
  }
  return best;
}

}  // namespace tessaron::service
