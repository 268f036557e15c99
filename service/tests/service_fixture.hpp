#pragma once
// Starts a real service on a free loopback port in a temporary data folder, with a
// controllable clock, and offers small JSON-over-HTTP helpers.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "config.hpp"
#include "server.hpp"

namespace tessaron::service::testing {

using Json = nlohmann::json;

struct Reply {
  int status = 0;  // 0: no answer (connection failed)
  Json json;       // discarded value when the body is not JSON
  std::string body;
  std::string contentType;
};

struct Tokens {
  std::string access;
  std::string refresh;
};

inline constexpr const char* kPassword = "Correct-Horse-9";

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Override to adjust the configuration before the server starts.
  virtual void configure(ServiceConfig&) {}

  Reply get(const std::string& path, const std::string& token = {});
  Reply post(const std::string& path, const Json& body, const std::string& token = {});
  Reply postRaw(const std::string& path, const std::string& body, const std::string& token = {});
  Tokens registerUser(const std::string& email, const std::string& password = kPassword);
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }

  std::filesystem::path dir_;
  std::shared_ptr<std::atomic<std::int64_t>> now_ = std::make_shared<std::atomic<std::int64_t>>(1'750'000'000);
  std::unique_ptr<Server> server_;
};

// Makes a fresh temporary folder.
std::filesystem::path makeTempDir(const std::string& prefix);

}  // namespace tessaron::service::testing
