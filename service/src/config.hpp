#pragma once
// Service configuration: command-line flags plus an optional JSON config file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::service {

struct ModelEntry {
  std::string slug;
  std::string name;
};

// One provider of the catalogue. `type` is "offline", "openai" or "scripted".
struct ProviderConfig {
  std::string slug;
  std::string name;
  std::string type;
  std::string baseUrl;  // openai: e.g. http://127.0.0.1:11434/v1
  std::string apiKey;   // openai: the service's own key for the platform mode (never logged)
  std::vector<ModelEntry> models;
  long timeoutSeconds = 300;  // openai: whole request, connection included
};

struct ServiceConfig {
  std::filesystem::path dataDir;
  std::string host = "127.0.0.1";
  int port = 8787;
  bool testMode = false;  // scripted provider, admin endpoints, loopback fetch

  std::int64_t accessTokenTtl = 15 * 60;          // seconds
  std::int64_t refreshTokenTtl = 30 * 24 * 3600;  // seconds
  unsigned long long pwhashOpsLimit = 0;          // 0: libsodium INTERACTIVE
  std::size_t pwhashMemLimit = 0;                 // 0: libsodium INTERACTIVE
  int loginMaxFailures = 5;
  std::int64_t loginWindowSeconds = 15 * 60;

  std::string minSupportedVersion = "1.0.0";
  std::filesystem::path releasesDir;  // empty: <data>/releases

  std::string platformProvider = "offline";  // slug used in the platform mode
  std::string platformModel;                 // model slug; empty: the provider's first
  std::vector<ProviderConfig> providers;     // "offline" is always present

  // Web fetch limits.
  std::size_t fetchMaxPageBytes = 5 * 1024 * 1024;
  std::size_t fetchMaxImageBytes = 20 * 1024 * 1024;
  long fetchTimeoutSeconds = 20;
  bool allowLoopbackFetch = false;  // set by the test flag
};

struct CliResult {
  std::optional<ServiceConfig> config;  // empty: exit with `exitCode`
  int exitCode = 0;
  std::string message;  // usage or error text
};

// Parses `--data DIR [--port N] [--host H] [--config FILE] [--test-mode]`. The config
// file is read here; flags given on the command line win over the file.
CliResult parseCommandLine(int argc, const char* const* argv);

// Applies a JSON config document onto `config`; throws std::runtime_error with a
// readable message on a bad field.
void applyConfigJson(ServiceConfig& config, const std::string& jsonText);

// Ensures the built-in providers exist ("offline" always; "scripted" in test mode).
void finaliseProviders(ServiceConfig& config);

}  // namespace tessaron::service
