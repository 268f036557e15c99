#include "cli/loopback_server.h"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <limits>
#include <mutex>

#include "app/content/media_serving.h"
#include "app/core/command_error.h"
#include "app/core/event_bus.h"
#include "app/core/listen_backlog.h"
#include "app/fs/key_value_store.h"
#include "app/shell/settings.h"
#include "assets/asset_table.h"

namespace tessaron::cli {

namespace {

constexpr const char* kTokenHeader = "X-Tessaron-Token";
constexpr const char* kTokenCookie = "tessaron_token";

// Constant-time comparison so the token cannot be guessed byte by byte.
bool tokenEquals(const std::string& a, const std::string& b) {
  // Tokens of different length are rejected at once; equal lengths are compared in constant time.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Splits the Cookie header on ';', drops leading spaces, and returns the value after the first
// "name=". With "a=1; tessaron_token=xyz" the result is "xyz"; a missing cookie gives an empty
// string.
std::string cookieValue(const httplib::Request& req, const std::string& name) {
  const auto header = req.get_header_value("Cookie");
  std::size_t pos = 0;
  while (pos < header.size()) {
    auto end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    auto item = header.substr(pos, end - pos);
    const auto first = item.find_first_not_of(' ');
    if (first != std::string::npos) item = item.substr(first);
    if (item.rfind(name + "=", 0) == 0) return item.substr(name.size() + 1);
    pos = end + 1;
  }
  return {};
}

// Whether an Accept-Encoding header lists "br" without refusing it ("br;q=0").
bool acceptsBrotli(const std::string& header) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    auto end = header.find(',', pos);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(pos, end - pos);
    item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
    if (item == "br") return true;
    // Spaces were removed above, so "br; q=0" is caught too. Any character other than '0' or '.'
    // after "q=" means a non-zero weight: "br;q=0.5" is true, "br;q=0.0" is false.
    if (item.rfind("br;q=", 0) == 0) return item.find_first_not_of("0.", 5) != std::string::npos;
    pos = end + 1;
  }
  return false;
}

void sendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(api::dumpSafe(body), "application/json; charset=utf-8");
}

// One subscriber of the event stream: a bounded queue filled by the event bus.
struct EventQueue {
  // All four fields are guarded by this mutex; ready wakes the stream's provider when items arrive
  // or the queue closes.
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> items;
  bool closed = false;
};

}  // namespace

// Shared state of the server. port stays 0 until bind. queues holds one entry per open event
// stream. busy counts /invoke calls in progress, for waitUntilIdle.
struct LoopbackServer::Impl {
  api::Runtime& runtime;
  ServerOptions options;
  std::string token;
  httplib::Server server;
  int port = 0;
  std::mutex queuesMutex;
  std::vector<std::shared_ptr<EventQueue>> queues;
  std::uint64_t subscription = 0;
  std::mutex busyMutex;
  std::condition_variable idle;
  int busy = 0;

  Impl(api::Runtime& r, ServerOptions o, std::string t) : runtime(r), options(std::move(o)), token(std::move(t)) {}

  bool hostAllowed(const httplib::Request& req) const {
    const auto host = req.get_header_value("Host");
    const auto p = std::to_string(port);
    return host == "127.0.0.1:" + p || host == "localhost:" + p;
  }

  bool originAllowed(const httplib::Request& req) const {
    if (!req.has_header("Origin")) return true;  // same-origin GETs and non-browser clients
    const auto origin = req.get_header_value("Origin");
    const auto p = std::to_string(port);
    return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
  }

  bool authorised(const httplib::Request& req) const {
    // A token header, when present, decides on its own; a wrong header fails even if the cookie is
    // right.
    if (req.has_header(kTokenHeader)) return tokenEquals(req.get_header_value(kTokenHeader), token);
    const auto cookie = cookieValue(req, kTokenCookie);
    return !cookie.empty() && tokenEquals(cookie, token);
  }

  // Host and origin checks for every request; the token for API requests.
  bool guard(const httplib::Request& req, httplib::Response& res, bool needsToken) const {
    if (!hostAllowed(req)) {
      sendJson(res, 403, {{"name", "Forbidden"}, {"message", "host not allowed"}});
      return false;
    }
    if (!originAllowed(req)) {
      sendJson(res, 403, {{"name", "Forbidden"}, {"message", "cross-origin request refused"}});
      return false;
    }
    if (needsToken && !authorised(req)) {
      sendJson(res, 403, {{"name", "Forbidden"}, {"message", "missing or wrong token"}});
      return false;
    }
    return true;
  }

  void serveAsset(const httplib::Request& req, httplib::Response& res) {
    if (!guard(req, res, false)) return;
    // Interface addresses are served the "/" shell, so the page's own routes load the application.
    auto asset = assets::findAsset(assets::isInterfaceAddress(req.path) ? std::string("/") : req.path);
    if (!asset) {
      res.status = 404;
      res.set_content("not found", "text/plain; charset=utf-8");
      return;
    }
    // The HTML shell gets the content policy and is never cached; every other asset is cached for
    // a year as immutable.
    if (asset->contentType.rfind("text/html", 0) == 0) {
      res.set_header("Content-Security-Policy", assets::contentSecurityPolicy(options.serviceUrl));
      res.set_header("Cache-Control", "no-store");
      // Opening the printed URL hands the token to the page as an HTTP-only cookie.
      if (req.has_param("token") && tokenEquals(req.get_param_value("token"), token))
        res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + token + "; HttpOnly; SameSite=Strict; Path=/");
    } else {
      res.set_header("Cache-Control", "public, max-age=31536000, immutable");
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Vary", "Accept-Encoding");
    // The shell is left out of the Brotli path because its body is rewritten with the theme mode
    // below.
    const bool shell = asset->contentType.rfind("text/html", 0) == 0;
    // The files are stored Brotli-compressed: a browser that takes that gets them as they
    // are (the server would otherwise compress them again on every request, which for the
    // script bundle takes seconds).
    if (!shell && !req.has_header("Range") && acceptsBrotli(req.get_header_value("Accept-Encoding"))) {
      if (auto stored = assets::findBrotliAsset(assets::isInterfaceAddress(req.path) ? std::string("/") : req.path)) {
        res.set_header("Content-Encoding", "br");
        // The lambda keeps its own copy of the stored bytes and writes the requested slice
        // straight from it.
        res.set_content_provider(stored->size(), asset->contentType,
                                 [bytes = *stored](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                   return sink.write(bytes.data() + offset, length);
                                 });
        return;
      }
    }
    std::string body = std::move(asset->body);
    // Injects the machine's last theme mode, so the page opens in that mode.
    if (shell) body = assets::withThemeMode(body, storedThemeMode());
    res.set_content(std::move(body), asset->contentType);
  }

  // The theme mirror: the mode last chosen on this machine, in any front end.
  std::string storedThemeMode() {
    try {
      // A missing key gives an empty mode, and any store error is swallowed, so the page is still
      // served.
      return runtime.context().kv.get(shell::kThemeMirrorKey).value_or("");
    } catch (const std::exception&) {
      return {};
    }
  }

  // The local-file address of the library's media: token-guarded like the API, and only
  // what findServedMedia allows. Files are streamed (videos are large and players ask for
  // ranges; the server answers Range requests from the provider).
  void media(const httplib::Request& req, httplib::Response& res) {
    if (!guard(req, res, true)) return;
    auto found = content::findServedMedia(runtime.context(), req.path);
    if (!found) {
      res.status = 404;
      res.set_content("not found", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy", content::kMediaResponsePolicy);
    res.set_header("Cache-Control", "private, max-age=3600");
    // An empty diskPath means the media is already in memory and is sent whole.
    if (found->diskPath.empty()) {
      std::string body(found->bytes.begin(), found->bytes.end());
      res.set_content(std::move(body), found->contentType);
      return;
    }
    // Shared ownership keeps the stream open for the provider after this handler returns.
    auto file = std::make_shared<std::ifstream>(found->diskPath, std::ios::binary);
    if (!*file) {
      res.status = 404;
      res.set_content("not found", "text/plain; charset=utf-8");
      return;
    }
    res.set_content_provider(
        static_cast<std::size_t>(found->size), found->contentType,
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          char buffer[64 * 1024];
          // A previous read may have hit end of file; clearing the flags lets seekg work for the
          // next range.
          file->clear();
          file->seekg(static_cast<std::streamoff>(offset));
          // At most 64 KiB per call; the server calls again for the rest, and zero bytes read ends
          // the response.
          const std::size_t want = std::min(length, sizeof buffer);
          file->read(buffer, static_cast<std::streamsize>(want));
          const auto got = static_cast<std::size_t>(file->gcount());
          if (got == 0) return false;
          return sink.write(buffer, got);
        });
  }

  void invoke(const httplib::Request& req, httplib::Response& res) {
    if (!guard(req, res, true)) return;
    auto body = Json::parse(req.body, nullptr, false);
    // Missing, non-object or command-less bodies get 400 without reaching the runtime.
    if (body.is_discarded() || !body.is_object() || !body.contains("command") || !body["command"].is_string()) {
      sendJson(res, 400, {{"error", {{"name", "BadRequest"}, {"message", "malformed request: expected JSON {command, args}"}}}});
      return;
    }
    // A missing args field becomes an empty object.
    Json args = body.contains("args") ? std::move(body["args"]) : Json::object();
    {
      std::lock_guard lock(busyMutex);
      // The call counts as busy from before dispatch until its reply is back, which is what
      // waitUntilIdle waits on.
      ++busy;
    }
    const api::Reply reply = runtime.dispatchOnPool(body["command"].get<std::string>(), std::move(args));
    {
      std::lock_guard lock(busyMutex);
      if (--busy == 0) idle.notify_all();
    }
    // The HTTP status is taken from the reply, so command errors keep their own status.
    res.status = reply.status;
    res.set_content(api::replyText(reply), "application/json; charset=utf-8");
  }

  void events(const httplib::Request& req, httplib::Response& res) {
    if (!guard(req, res, true)) return;
    // The queue is registered before streaming starts, so events broadcast from now on reach this
    // stream.
    auto queue = std::make_shared<EventQueue>();
    {
      std::lock_guard lock(queuesMutex);
      queues.push_back(queue);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [queue](std::size_t, httplib::DataSink& sink) {
          std::unique_lock lock(queue->mutex);
          // Waits up to 15 seconds. Closing ends the stream; a timeout with nothing queued sends a
          // comment line to keep the connection open.
          queue->ready.wait_for(lock, std::chrono::seconds(15), [&] { return queue->closed || !queue->items.empty(); });
          if (queue->closed) return false;
          if (queue->items.empty()) {
            const std::string ping = ": keep-alive\n\n";
            return sink.write(ping.data(), ping.size());
          }
          // Drains every queued frame in one call; a failed write ends the stream.
          while (!queue->items.empty()) {
            const auto item = std::move(queue->items.front());
            queue->items.pop_front();
            if (!sink.write(item.data(), item.size())) return false;
          }
          return true;
        },
        [this, queue](bool) {
          std::lock_guard lock(queuesMutex);
          std::erase(queues, queue);
        });
  }

  void broadcast(const std::string& name, const Json& payload) {
    // A server-sent event frame: an event line, a data line with the JSON, and a blank line to end
    // the frame.
    const std::string frame = "event: " + name + "\ndata: " + api::dumpSafe(payload) + "\n\n";
    std::lock_guard lock(queuesMutex);
    for (auto& q : queues) {
      std::lock_guard qlock(q->mutex);
      if (q->items.size() < 1000) q->items.push_back(frame);  // a stalled reader drops events, not memory
      q->ready.notify_one();
    }
  }

  // Marks every queue closed and wakes its provider, which then returns false and ends that
  // stream.
  void closeQueues() {
    std::lock_guard lock(queuesMutex);
    for (auto& q : queues) {
      std::lock_guard qlock(q->mutex);
      q->closed = true;
      q->ready.notify_all();
    }
  }
};

LoopbackServer::LoopbackServer(api::Runtime& runtime, ServerOptions options, std::string token)
    : impl_(std::make_unique<Impl>(runtime, std::move(options), std::move(token))) {
  // The handlers capture the raw Impl pointer; impl_ owns it for the life of the server.
  auto* impl = impl_.get();
  // Without native dialogs a chosen attachment arrives inside the command as base64: a
  // video at its 200 MB limit is about 267 MB of JSON.
  impl->server.set_payload_max_length(320u * 1024 * 1024);
  // A reply written in two pieces must not wait for the client's delayed acknowledgement,
  // and a page keeps its connections for its whole life rather than reconnecting every
  // few requests.
  impl->server.set_tcp_nodelay(true);
  // No limit on requests per kept-alive connection, and 120 seconds idle before one is closed.
  impl->server.set_keep_alive_max_count(std::numeric_limits<std::size_t>::max());
  impl->server.set_keep_alive_timeout(120);
  // Each open connection (kept-alive requests, the event stream) holds a thread.
  impl->server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  impl->server.Post("/invoke", [impl](const httplib::Request& req, httplib::Response& res) { impl->invoke(req, res); });
  impl->server.Get("/events", [impl](const httplib::Request& req, httplib::Response& res) { impl->events(req, res); });
  // Registered before the catch-all pattern below, which would also match /media paths.
  impl->server.Get(R"(/media/.*)", [impl](const httplib::Request& req, httplib::Response& res) { impl->media(req, res); });
  impl->server.Get(R"(/.*)", [impl](const httplib::Request& req, httplib::Response& res) { impl->serveAsset(req, res); });
  // The id is kept so the destructor can unsubscribe.
  impl->subscription = runtime.context().events.subscribe(
      [impl](const std::string& name, const Json& payload) { impl->broadcast(name, payload); });
}

// Unsubscribing first stops new broadcasts into queues that are being torn down.
LoopbackServer::~LoopbackServer() {
  impl_->runtime.context().events.unsubscribe(impl_->subscription);
  stop();
}

int LoopbackServer::bind() {
  if (impl_->options.port == 0) {
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  } else {
    impl_->port = impl_->server.bind_to_port("127.0.0.1", impl_->options.port) ? impl_->options.port : -1;
  }
  if (impl_->port <= 0) throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(impl_->options.port));
  core::raiseListenBacklog(impl_->port);
  return impl_->port;
}

// Blocks serving requests until stop is called; bind must come first.
void LoopbackServer::listen() { impl_->server.listen_after_bind(); }

// Queues are closed first so stream threads wake and return before the server stops.
void LoopbackServer::stop() {
  impl_->closeQueues();
  impl_->server.stop();
}

// Returns true once no /invoke call is in progress, or false if limit passes first.
bool LoopbackServer::waitUntilIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->busyMutex);
  return impl_->idle.wait_for(lock, limit, [this] { return impl_->busy == 0; });
}

// 32 random bytes as URL-safe base64 without padding, which is 43 characters. The encoded-length
// macro counts a terminating zero, so the string is trimmed at the first zero byte.
std::string newLaunchToken() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  std::string out(sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}

}  // namespace tessaron::cli
