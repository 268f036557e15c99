#pragma once
// Browser mode: serves the embedded interface and the command API on 127.0.0.1 only.
// Every API request must carry the per-launch token (header X-Tessaron-Token, or the
// cookie set when the page was opened with ?token=); requests naming another Host are
// refused (DNS rebinding) and so are cross-origin ones.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/api/runtime.h"

namespace tessaron::cli {

struct ServerOptions {
  int port = 0;             // 0 picks a free port
  std::string serviceUrl;   // allowed in the page's connect-src
};

class LoopbackServer {
 public:
  LoopbackServer(api::Runtime& runtime, ServerOptions options, std::string token);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds; returns the bound port. Throws std::runtime_error when binding fails.
  int bind();
  // Serves until stop() is called.
  void listen();
  // Stops accepting requests and ends the event streams; requests being handled go on.
  void stop();
  // Waits until no command is being handled, at most `limit`; false when time ran out.
  bool waitUntilIdle(std::chrono::milliseconds limit);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// 32 random bytes as URL-safe Base64 without padding.
std::string newLaunchToken();

}  // namespace tessaron::cli
