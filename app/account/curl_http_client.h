#pragma once
// HttpClient over libcurl: one easy handle per request, so calls on several threads
// never share a connection's state. A connection is given 10 seconds to open; the
// whole exchange has the request's own limit (none by default).
#include "app/account/http_client.h"

namespace tessaron::account {

class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient();
  HttpResponse send(const HttpRequest& request) override;
};

}  // namespace tessaron::account
