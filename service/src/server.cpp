/*
 * Builds and runs the HTTP service. The constructor creates the data folder and opens the SQLite
 * store, then purges expired tokens. It builds the account service, scripted queue, model gateway
 * and fetcher into one ServiceContext, configures httplib and registers the routes. Request
 * counting and admin routes are added only in test mode. bind, serve, start and stop then control
 * the listener, and the destructor calls stop.
 */
#include "server.hpp"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "http_support.hpp"
#include "llm_gateway.hpp"
#include "app/core/listen_backlog.h"
#include "request_stats.hpp"
#include "routes.hpp"
#include "scripted_queue.hpp"
#include "service_context.hpp"
#include "sqlite_store.hpp"
#include "web_fetcher.hpp"

namespace tessaron::service {
namespace {

// Supplies fallback detail text, keyed by HTTP status, for errors whose response body is still
// empty. Unlisted codes of 500 and above get the generic server error; any other unlisted code
// gets a generic failure.
const char* defaultDetail(int status) {
  switch (status) {
    case 400: return "请求格式错误";
    case 401: return "未登录";
    case 403: return "没有权限";
    case 404: return "接口不存在";
    case 405: return "不支持的请求方法";
    case 413: return "请求体过大";
    case 429: return "请求过于频繁";
    default: return status >= 500 ? "服务器内部错误" : "请求失败";
  }
}

}  // namespace

Server::Server(ServiceConfig config, Clock clock, bool logRequests)
    : ctx_(std::make_unique<ServiceContext>()), http_(std::make_unique<httplib::Server>()) {
  // The folder must exist before the store opens service.db inside it.
  std::filesystem::create_directories(config.dataDir);
  ctx_->config = std::move(config);
  ctx_->clock = std::move(clock);
  ctx_->store = std::make_unique<SqliteStore>(ctx_->config.dataDir / "service.db");
  // Expired tokens are purged once per construction, judged by the injected clock.
  ctx_->store->purgeExpiredTokens(ctx_->clock());
  ctx_->accounts = std::make_unique<AccountService>(*ctx_->store, ctx_->config, ctx_->clock);
  ctx_->scripted = std::make_unique<ScriptedQueue>();
  // The gateway is handed the scripted queue, so the queue has to be created first.
  ctx_->llm = std::make_unique<LlmGateway>(ctx_->config, *ctx_->scripted);
  ctx_->fetcher = std::make_unique<WebFetcher>(FetchPolicy{ctx_->config.allowLoopbackFetch,
                                                           ctx_->config.fetchTimeoutSeconds});

  // Endpoint handlers enforce their own, smaller limits while streaming.
  http_->set_payload_max_length(300u * 1024 * 1024);
  // Reads and writes time out after 30 seconds.
  http_->set_read_timeout(30, 0);
  http_->set_write_timeout(30, 0);
  // One worker per open keep-alive connection: the default pool of ~8 threads lets
  // idle keep-alive clients starve the others.
  http_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  http_->set_keep_alive_max_count(100);
  // Headers and body go out in separate writes; without this, Nagle's algorithm and
  // delayed ACKs add about 40 ms to every keep-alive response.
  http_->set_tcp_nodelay(true);
  http_->set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
        // A response that already has a body is passed through unchanged; only an empty body gets
        // the default JSON detail for its status.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        sendError(res, res.status, defaultDetail(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
  // Any exception that reaches httplib becomes a plain 500; the exception itself is neither logged
  // nor returned to the client.
  http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    sendError(res, 500, "服务器内部错误");
  });
  if (ctx_->config.testMode) {
    // Counted before routing, so unknown paths and refused requests count too.
    ctx_->stats = std::make_unique<RequestStats>();
    // Returning Unhandled lets routing continue after the count.
    http_->set_pre_routing_handler([stats = ctx_->stats.get()](const httplib::Request& req, httplib::Response&) {
      stats->count(req.method, req.path);
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  if (logRequests) {
    // One line per request: no bodies, no query strings (they may carry addresses), no headers.
    http_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
      // Uses the wall clock rather than the injected one, so a test clock does not change log
      // timestamps.
      std::cerr << isoTime(std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count())
                << ' ' << req.method << ' ' << req.path << ' ' << res.status << '\n';
    });
  }

  Router router(*http_);
  registerAuthRoutes(router, *ctx_);
  registerSyncRoutes(router, *ctx_);
  registerBackupRoutes(router, *ctx_);
  registerLlmRoutes(router, *ctx_);
  registerIngestRoutes(router, *ctx_);
  registerInfoRoutes(router, *ctx_);
  if (ctx_->config.testMode) registerAdminRoutes(router, *ctx_);
}

Server::~Server() { stop(); }

int Server::bind() {
  const auto& c = ctx_->config;
  // Port 0 lets httplib pick a free port and report it. A fixed port either binds or yields -1,
  // and any result of zero or below throws.
  if (c.port == 0) {
    port_ = http_->bind_to_any_port(c.host);
  } else {
    port_ = http_->bind_to_port(c.host, c.port) ? c.port : -1;
  }
  if (port_ <= 0) throw std::runtime_error("cannot bind " + c.host + ":" + std::to_string(c.port));
  // The backlog is raised only after a successful bind.
  core::raiseListenBacklog(port_);
  return port_;
}

void Server::serve() { http_->listen_after_bind(); }

int Server::start() {
  bind();
  thread_ = std::thread([this] { serve(); });
  while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return port_;
}

// A second call, such as the destructor's after an explicit stop, finds the thread already joined
// and only calls stop on the server again.
void Server::stop() {
  if (http_) http_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace tessaron::service
