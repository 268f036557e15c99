#pragma once
// Everything a route needs, owned by the Server and shared by reference.

#include <memory>

#include "account_service.hpp"
#include "clock.hpp"
#include "config.hpp"
#include "store.hpp"

namespace tessaron::service {

class LlmGateway;
class WebFetcher;
class ScriptedQueue;
class RequestStats;

struct ServiceContext {
  ServiceConfig config;
  Clock clock;
  std::unique_ptr<Store> store;
  std::unique_ptr<AccountService> accounts;
  std::unique_ptr<ScriptedQueue> scripted;
  std::unique_ptr<LlmGateway> llm;
  std::unique_ptr<WebFetcher> fetcher;
  std::unique_ptr<RequestStats> stats;  // test mode only
};

}  // namespace tessaron::service
