/*
 * Fetches the public provider catalogue, reduces it to providers and models that carry string slug
 * and name fields, and caches it in the per-core state. The mutex guards only reading and writing
 * the cache, not the request. Two callers that find it stale can therefore both fetch, and the one
 * that stores last wins.
 */
#include "app/llm/provider_catalog.h"

#include <mutex>
#include <optional>

#include "app/core/clock.h"
#include "app/core/service_client.h"
#include "app/llm/llm_errors.h"

namespace tessaron::llm {

namespace {

struct CatalogCache {
  std::mutex mutex;
  std::optional<Json> catalog;
  std::int64_t fetchedAtMs = 0;
};

bool isText(const Json& v, const char* field) { return v.contains(field) && v[field].is_string(); }

}  // namespace

// Example from the tests: a model {"bad":1} and a provider with no slug are dropped, and fields
// beyond slug and name are discarded. A provider without a models array keeps an empty models
// list.
Json normaliseCatalog(const Json& reply) {
  Json providers = Json::array();
  if (reply.is_object() && reply.contains("providers") && reply["providers"].is_array()) {
    for (const auto& p : reply["providers"]) {
      if (!p.is_object() || !isText(p, "slug") || !isText(p, "name")) continue;
      Json models = Json::array();
      if (p.contains("models") && p["models"].is_array())
        for (const auto& m : p["models"])
          if (m.is_object() && isText(m, "slug") && isText(m, "name"))
            models.push_back(Json{{"slug", m["slug"]}, {"name", m["name"]}});
      providers.push_back(Json{{"slug", p["slug"]}, {"name", p["name"]}, {"models", std::move(models)}});
    }
  }
  return Json{{"providers", std::move(providers)}};
}

Json getCatalog(core::Context& ctx) {
  auto& cache = ctx.state->get<CatalogCache>();
  {
    std::lock_guard lock(cache.mutex);
    // The check is a strict "less than", so a copy is reused up to kCatalogCacheMs - 1 ms of age
    // and refetched at exactly kCatalogCacheMs.
    if (cache.catalog && ctx.clock.nowMs() - cache.fetchedAtMs < kCatalogCacheMs) return *cache.catalog;
  }
  // Without a service, this throws a 503 and leaves the cache untouched.
  if (!ctx.service) throw llmError(503, "服务未连接");
  core::ServiceRequest request;
  request.path = "/api/platform/catalog";
  request.noAuth = true;  // a public list
  // If the request throws, nothing below runs, so the previous cached copy and its time stay as
  // they were.
  const core::ServiceReply reply = ctx.service->request(request);
  // A reply with no JSON body normalises to an empty provider list, and that list is cached like
  // any other.
  Json catalog = normaliseCatalog(reply.json ? *reply.json : Json());
  std::lock_guard lock(cache.mutex);
  cache.catalog = catalog;
  // The time is read after the fetch, so the five minutes count from when the reply arrived.
  cache.fetchedAtMs = ctx.clock.nowMs();
  return catalog;
}

}  // namespace tessaron::llm
