#pragma once
// For tests: the real tessaron-service as a child process on a free loopback port, in a
// fresh temporary data folder and in test mode (admin endpoints: expire tokens, request
// counts, usage counts). Password hashing is made cheap so registering takes
// milliseconds. Used only by tests.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <memory>
#include <mutex>
#include <vector>

#include "app/account/curl_http_client.h"
#include "app/account/service_requester.h"
#include "app/api/runtime.h"
#include "app/core/json.h"
#include "app/core/log.h"
#include "app/fs/temp_dir_for_tests.h"
#include "app/keys/memory_credential_store.h"

namespace tessaron::account::testing {

class TestService {
 public:
  // Starts the service; `port` 0 picks a free one.
  explicit TestService(int port = 0) : temp_("tessaron-svc"), dir_(temp_.path().string()) { start(port); }
  ~TestService() { stop(); }
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  static bool available() {
#ifdef TESSARON_SERVICE_BIN
    return std::filesystem::exists(TESSARON_SERVICE_BIN);
#else
    return false;
#endif
  }

  const std::string& url() const { return url_; }
  int port() const { return port_; }
  bool running() const { return pid_ > 0; }

  // Ends the process (as a crash or a shutdown would) and starts it again on the same
  // port and data, so tokens stay valid across the gap.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  void restart() { start(port_); }

  // Test-mode endpoints.
  Json admin(const std::string& method, const std::string& path, const Json& body = Json::object()) {
    HttpRequest r;
    r.method = method;
    r.url = url_ + path;
    r.headers = {{"Content-Type", "application/json"}};
    if (method != "GET") r.body = body.dump();
    r.timeout = std::chrono::seconds(10);
    const auto reply = http_.send(r);
    Json parsed = Json::parse(reply.body, nullptr, false);
    return parsed.is_discarded() ? Json(nullptr) : parsed;
  }
  // How many requests of "METHOD /path" the service received since the last reset.
  int requestCount(const std::string& route) {
    const Json stats = admin("GET", "/api/admin/stats");
    const auto& counts = stats["requests"];
    return counts.contains(route) ? counts[route].get<int>() : 0;
  }
  void resetCounts() { admin("POST", "/api/admin/stats/reset"); }
  void expireAccessTokens(const std::string& email) { admin("POST", "/api/admin/expire-access-tokens", {{"email", email}}); }
  int telemetryCount(const std::string& event) {
    return admin("GET", "/api/admin/telemetry?event=" + event).value("count", -1);
  }

 private:
  void start(int port) {
#ifndef TESSARON_SERVICE_BIN
    (void)port;
    throw std::runtime_error("tests were built without the service");
#else
    {
      std::ofstream config(dir_ + "/config.json");
      config << R"({"pwhash_opslimit": 1, "pwhash_memlimit": 8192, "login_max_failures": 1000})";
    }
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    const std::string portText = std::to_string(port);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      // The service's request log stays out of the test output.
      if (std::FILE* null = std::fopen("/dev/null", "w")) ::dup2(::fileno(null), STDERR_FILENO);
      const std::string data = dir_ + "/data";
      const std::string config = dir_ + "/config.json";
      ::execl(TESSARON_SERVICE_BIN, TESSARON_SERVICE_BIN, "--data", data.c_str(), "--port", portText.c_str(),
              "--config", config.c_str(), "--test-mode", static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const auto at = line.find("http://");
    if (at == std::string::npos) throw std::runtime_error("the service did not start: " + line);
    url_ = line.substr(at);
    port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
#endif
  }

  fs::testing::TempDir temp_;
  std::string dir_;
  std::string url_;
  int port_ = 0;
  pid_t pid_ = -1;
  CurlHttpClient http_;
};

// A client core on a temporary data folder (real disk, real key-value store) with an
// in-memory credential store, talking to a TestService; every log line is kept.
class ClientFixture {
 public:
  explicit ClientFixture(unsigned workerThreads = 4)
      : temp_("tessaron-client"), dataDir_(temp_.path().string()), workerThreads_(workerThreads) {
    previousSink_ = core::setLogSink([this](core::LogLevel, const std::string& line) {
      std::lock_guard lock(logMutex_);
      logs_.push_back(line);
    });
    open();
  }
  ~ClientFixture() {
    runtime_.reset();
    core::setLogSink(previousSink_);
  }
  ClientFixture(const ClientFixture&) = delete;
  ClientFixture& operator=(const ClientFixture&) = delete;

  // Ends this core and starts a new one on the same data and credential store: what
  // quitting and starting the application again does.
  void reopen() {
    runtime_.reset();
    open();
  }

  api::Runtime& runtime() { return *runtime_; }
  core::Context& ctx() { return runtime_->context(); }
  keys::MemoryCredentialStore& credentials() { return store_; }
  TestService& service() { return service_; }
  const std::string& dataDir() const { return dataDir_; }
  Json invoke(const std::string& command, const Json& args = Json::object()) { return runtime_->invoke(command, args); }
  // Waits for the requests sent in the background (usage counts, sign-out).
  void drainBackground() {
    if (auto* requester = dynamic_cast<ServiceRequester*>(ctx().service)) requester->drainBackground();
  }
  std::vector<std::string> logs() {
    std::lock_guard lock(logMutex_);
    return logs_;
  }
  // Registers (and so signs in) an account.
  void signUp(const std::string& email, const std::string& password = kPassword) {
    invoke("account.signUp", {{"email", email}, {"password", password}, {"confirmPassword", password}, {"consent", true}});
  }

  static constexpr const char* kPassword = "Correct-Horse-9x";

 private:
  void open() {
    api::RuntimeOptions o;
    o.dataDir = dataDir_;
    o.credentials = &store_;
    o.serviceUrl = service_.url();
    o.workerThreads = workerThreads_;
    runtime_ = std::make_unique<api::Runtime>(o);
  }

  fs::testing::TempDir temp_;
  std::string dataDir_;
  unsigned workerThreads_;
  TestService service_;
  keys::MemoryCredentialStore store_{keys::MemoryCredentialStore::ForTests{}};
  std::unique_ptr<api::Runtime> runtime_;
  std::mutex logMutex_;
  std::vector<std::string> logs_;
  core::LogSink previousSink_;
};

}  // namespace tessaron::account::testing
