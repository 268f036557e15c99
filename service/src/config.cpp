/*
 * Builds the ServiceConfig from the command line and an optional JSON file. parseCommandLine
 * collects the flags, reads the file through applyConfigJson, lays --port and --host over it,
 * derives the loopback-fetch switch and the releases directory, and ends with finaliseProviders.
 * Each failure comes back as a CliResult with exit code 2 and a message instead of a config;
 * --help returns the usage with exit code 0.
 */
#include "config.hpp"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace tessaron::service {
namespace {

using nlohmann::json;

constexpr const char* kUsage =
    "usage: tessaron-service --data DIR [--port N] [--host ADDR] [--config FILE] [--test-mode]\n";

// Absent keys leave the current value in place; a present key of the wrong JSON type becomes a
// runtime_error naming the field.
template <typename T>
void readIf(const json& j, const char* key, T& out) {
  if (!j.contains(key)) return;
  try {
    out = j.at(key).get<T>();
  } catch (const json::exception&) {
    throw std::runtime_error(std::string("config: field '") + key + "' has the wrong type");
  }
}

ProviderConfig readProvider(const json& p) {
  if (!p.is_object()) throw std::runtime_error("config: every provider must be an object");
  ProviderConfig pc;
  readIf(p, "slug", pc.slug);
  readIf(p, "name", pc.name);
  readIf(p, "type", pc.type);
  readIf(p, "base_url", pc.baseUrl);
  readIf(p, "api_key", pc.apiKey);
  readIf(p, "timeout_seconds", pc.timeoutSeconds);
  if (pc.slug.empty()) throw std::runtime_error("config: a provider has no slug");
  // Checked after all fields are read so the messages can name the slug; a missing type stays the
  // empty string and fails here.
  if (pc.type != "offline" && pc.type != "openai" && pc.type != "scripted") {
    throw std::runtime_error("config: provider '" + pc.slug + "' has unknown type '" + pc.type + "'");
  }
  if (pc.type == "openai" && pc.baseUrl.empty()) {
    throw std::runtime_error("config: provider '" + pc.slug + "' needs base_url");
  }
  if (pc.timeoutSeconds <= 0 || pc.timeoutSeconds > 3600) {
    throw std::runtime_error("config: provider '" + pc.slug + "' timeout_seconds must be 1–3600");
  }
  if (pc.name.empty()) pc.name = pc.slug;
  if (p.contains("models")) {
    if (!p["models"].is_array()) throw std::runtime_error("config: models must be a list");
    // A model is either a plain string used as slug and name, or an object whose name defaults to
    // its slug; any other JSON value leaves the slug empty and is rejected.
    for (const auto& m : p["models"]) {
      ModelEntry e;
      if (m.is_string()) {
        e.slug = e.name = m.get<std::string>();
      } else if (m.is_object()) {
        readIf(m, "slug", e.slug);
        readIf(m, "name", e.name);
        if (e.name.empty()) e.name = e.slug;
      }
      if (e.slug.empty()) throw std::runtime_error("config: provider '" + pc.slug + "' has a model without slug");
      pc.models.push_back(std::move(e));
    }
  }
  return pc;
}

std::optional<int> parsePort(std::string_view s) {
  int v = -1;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be a number in 0–65535: '80x', an empty string and '70000' all give
  // nullopt.
  if (ec != std::errc() || p != s.data() + s.size() || v < 0 || v > 65535) return std::nullopt;
  return v;
}

}  // namespace

void applyConfigJson(ServiceConfig& c, const std::string& text) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {  // syntax errors and numbers out of range alike
    throw std::runtime_error(std::string("config: not valid JSON: ") + e.what());
  }
  // Fields read before a failing one are already written into c; parseCommandLine discards c
  // together with the error.
  if (!j.is_object()) throw std::runtime_error("config: the document must be a JSON object");
  readIf(j, "host", c.host);
  readIf(j, "port", c.port);
  readIf(j, "access_token_ttl_seconds", c.accessTokenTtl);
  readIf(j, "refresh_token_ttl_seconds", c.refreshTokenTtl);
  readIf(j, "pwhash_opslimit", c.pwhashOpsLimit);
  readIf(j, "pwhash_memlimit", c.pwhashMemLimit);
  readIf(j, "login_max_failures", c.loginMaxFailures);
  readIf(j, "login_window_seconds", c.loginWindowSeconds);
  readIf(j, "min_supported_version", c.minSupportedVersion);
  std::string releases;
  readIf(j, "releases_dir", releases);
  // An empty releases_dir keeps the current value, so the <data>/releases default can still apply
  // later.
  if (!releases.empty()) c.releasesDir = releases;
  readIf(j, "platform_provider", c.platformProvider);
  readIf(j, "platform_model", c.platformModel);
  readIf(j, "fetch_max_page_bytes", c.fetchMaxPageBytes);
  readIf(j, "fetch_max_image_bytes", c.fetchMaxImageBytes);
  readIf(j, "fetch_timeout_seconds", c.fetchTimeoutSeconds);
  if (j.contains("providers")) {
    if (!j["providers"].is_array()) throw std::runtime_error("config: providers must be a list");
    // A providers list replaces any providers already in the config rather than adding to them.
    c.providers.clear();
    for (const auto& p : j["providers"]) c.providers.push_back(readProvider(p));
  }
  // Checked after reading, so it covers default and file values alike.
  if (c.accessTokenTtl <= 0 || c.refreshTokenTtl <= 0) {
    throw std::runtime_error("config: token lifetimes must be positive");
  }
}

void finaliseProviders(ServiceConfig& c) {
  auto has = [&](const std::string& type) {
    for (const auto& p : c.providers) {
      if (p.type == type) return true;
    }
    return false;
  };
  // An offline provider goes to the front of the list when none of that type exists.
  if (!has("offline")) {
    c.providers.insert(c.providers.begin(),
                       ProviderConfig{"offline", "离线·抽取式", "offline", "", "",
                                      {ModelEntry{"extractive", "离线·抽取式(不联网,只从原文摘取)"}}});
  }
  if (c.testMode && !has("scripted")) {
    c.providers.push_back(ProviderConfig{"scripted", "测试·脚本回放", "scripted", "", "",
                                         {ModelEntry{"queue", "按队列回放"}}});
  }
  // Outside test mode scripted providers are dropped, even ones listed in the config file.
  if (!c.testMode) {
    std::erase_if(c.providers, [](const ProviderConfig& p) { return p.type == "scripted"; });
  }
  for (auto& p : c.providers) {
    // Every provider ends up with at least one model.
    if (p.models.empty()) p.models.push_back({"default", "default"});
  }
}

CliResult parseCommandLine(int argc, const char* const* argv) {
  CliResult r;
  ServiceConfig c;
  std::optional<int> port;
  std::optional<std::string> host;
  std::string configFile;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Takes the next argument as the flag's value by advancing i; nullopt when the flag is last.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    // --help is honoured wherever it appears before a bad argument, returning the usage with exit
    // code 0 and no config.
    if (a == "--help" || a == "-h") {
      r.message = kUsage;
      return r;
    }
    if (a == "--test-mode") {
      c.testMode = true;
      continue;
    }
    if (a == "--data" || a == "--port" || a == "--config" || a == "--host") {
      auto v = value();
      if (!v) {
        r.exitCode = 2;
        r.message = std::string("missing value for ") + std::string(a) + "\n" + kUsage;
        return r;
      }
      if (a == "--data") c.dataDir = *v;
      if (a == "--config") configFile = *v;
      if (a == "--host") host = *v;
      if (a == "--port") {
        port = parsePort(*v);
        if (!port) {
          r.exitCode = 2;
          r.message = "invalid port: " + *v + "\n";
          return r;
        }
      }
      continue;
    }
    r.exitCode = 2;
    r.message = "unknown argument: " + std::string(a) + "\n" + kUsage;
    return r;
  }
  if (c.dataDir.empty()) {
    r.exitCode = 2;
    r.message = std::string("--data is required\n") + kUsage;
    return r;
  }
  // The file is applied only after every flag has been scanned, and --port and --host are applied
  // after it, so those flags win wherever they stand on the line.
  if (!configFile.empty()) {
    std::ifstream in(configFile, std::ios::binary);
    if (!in) {
      r.exitCode = 2;
      r.message = "cannot read config file " + configFile + "\n";
      return r;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    try {
      applyConfigJson(c, ss.str());
    } catch (const std::exception& e) {
      r.exitCode = 2;
      r.message = std::string(e.what()) + "\n";
      return r;
    }
  }
  if (port) c.port = *port;
  if (host) c.host = *host;
  // Set after the file, so loopback fetching follows --test-mode alone.
  c.allowLoopbackFetch = c.testMode;
  if (c.releasesDir.empty()) c.releasesDir = c.dataDir / "releases";
  // Runs last because it depends on testMode.
  finaliseProviders(c);
  r.config = std::move(c);
  return r;
}

}  // namespace tessaron::service
