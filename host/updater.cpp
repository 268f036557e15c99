#include "host/updater.h"

namespace tessaron::host {

UpdaterConfig updaterConfigFor(const std::string& serviceUrl) {
  std::string base = serviceUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The release signing key is provisioned with the update issue; until then the
  // configuration carries none, and nothing can be installed.
  return UpdaterConfig{base + "/api/updates/{{target}}/{{arch}}/{{current_version}}", {}};
}

}  // namespace tessaron::host
