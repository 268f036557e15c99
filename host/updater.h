#pragma once
// The seam for self-update. The endpoint and signature key are fixed here; the check and
// the download-and-install flow are not implemented yet, and no host command uses this
// interface until they are (an absent updater is reported by the interface as such).
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/json.h"

namespace tessaron::host {

struct UpdaterConfig {
  // The service base URL followed by this template; {{target}}, {{arch}} and
  // {{current_version}} are filled in by the updater.
  std::string endpoint;
  // Base64 of the two-line minisign public-key file every download is verified against.
  std::string publicKey;
};

// endpoint = serviceUrl + "/api/updates/{{target}}/{{arch}}/{{current_version}}".
UpdaterConfig updaterConfigFor(const std::string& serviceUrl);

struct UpdateRecord {
  std::string version;
  std::string currentVersion;
  std::string date;
  std::string body;
  Json rawJson;
};

struct UpdateProgress {
  enum class Kind { Started, Progress, Finished } kind;
  std::optional<std::uint64_t> contentLength;  // Started; may be absent
  std::uint64_t chunkLength = 0;               // Progress
};

class Updater {
 public:
  virtual ~Updater() = default;
  // nullopt when there is no newer version. Throws std::runtime_error on failure.
  virtual std::optional<UpdateRecord> check(const std::vector<std::pair<std::string, std::string>>& headers) = 0;
  // Downloads, verifies against the public key and installs, reporting progress.
  virtual void downloadAndInstall(const std::function<void(const UpdateProgress&)>& progress) = 0;
};

}  // namespace tessaron::host
