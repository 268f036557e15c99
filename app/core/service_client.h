#pragma once
// The one way the core talks to the service: a path and options in, the parsed answer
// out. The account subsystem implements it (base URL, bearer token, the shared token
// refresh, errors); everything else that needs the service — model calls, imports, sync —
// calls it through the Context and never builds URLs or handles tokens itself.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/json.h"

namespace tessaron::core {

struct FormPart {
  std::string name;
  std::string value;                    // bytes of a file part
  std::optional<std::string> fileName;  // set for a file part
  std::string contentType;              // of a file part
};

struct ServiceRequest {
  std::string method = "GET";
  std::string path;  // "/api/…"; a missing leading "/" is added
  // Query parameters in order; empty values are left out.
  std::vector<std::pair<std::string, std::string>> query;
  std::optional<Json> json;                   // sent as application/json
  std::optional<std::vector<FormPart>> form;  // sent as multipart/form-data
  // Extra headers; they replace the defaults of the same name.
  std::vector<std::pair<std::string, std::string>> headers;
  // No Authorization header, and a 401 never starts a token refresh.
  bool noAuth = false;
  // The answer is raw bytes (an image), not JSON.
  bool blob = false;
  // 0 = no limit of its own (model calls may take minutes).
  std::chrono::milliseconds timeout{0};
};

struct ServiceReply {
  int status = 0;
  // Parsed JSON body; nullopt for 204, an empty body or a body that is not JSON.
  std::optional<Json> json;
  // The body of a blob request.
  std::vector<std::uint8_t> bytes;
  std::string contentType;
};

class ServiceClient {
 public:
  virtual ~ServiceClient() = default;
  // Failures throw core::CommandError:
  //   name "ApiException", status = HTTP status, detail = the text to show, message
  //     "[status] detail" — for every non-success answer (401 after the refresh rules);
  //   name "NetworkError" — the service could not be reached at all (refused, DNS,
  //     timeout); its message says so in words a user understands.
  // Safe to call from several threads at once.
  virtual ServiceReply request(const ServiceRequest& request) = 0;

  // Sends without waiting for the answer (usage counts, sign-out): the answer and every
  // failure are dropped. Requests still queued when the client goes away get a short
  // grace period, then are abandoned. The default sends on the calling thread.
  virtual void requestInBackground(ServiceRequest request) {
    try {
      (void)this->request(request);
    } catch (...) {
    }
  }
};

}  // namespace tessaron::core
