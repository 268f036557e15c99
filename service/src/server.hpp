#pragma once
// The service process in one object: opens the store under the data folder, wires
// the routes and serves HTTP until stop(). Used by main() and by the tests, which
// run it in-process on a free loopback port.

#include <memory>
#include <thread>

#include "clock.hpp"
#include "config.hpp"

namespace httplib {
class Server;
}

namespace tessaron::service {

struct ServiceContext;

class Server {
 public:
  // Throws std::runtime_error when the data folder or database cannot be opened.
  explicit Server(ServiceConfig config, Clock clock = systemClock(), bool logRequests = true);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the configured host and port (port 0: any free port); returns the port.
  int bind();
  // Serves on the calling thread until stop(); bind() first.
  void serve();
  // bind() + serve() on a background thread; returns once the socket accepts.
  int start();
  void stop();
  int port() const { return port_; }
  ServiceContext& context() { return *ctx_; }

 private:
  std::unique_ptr<ServiceContext> ctx_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace tessaron::service
