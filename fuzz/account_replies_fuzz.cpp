// Fuzzes what the account reads from outside: the service's answers (the body parser,
// token pairs, user profiles, error details), the settings record as stored in the
// key-value store, and service addresses built from arbitrary paths and query values.
// The first byte picks the parser.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/account/auth_api.h"
#include "app/account/service_requester.h"
#include "app/account/service_url.h"
#include "app/api/runtime.h"
#include "app/core/command_error.h"
#include "app/fs/key_value_store.h"
#include "app/fs/library_location.h"
#include "app/shell/settings.h"

using namespace tessaron;

namespace {

api::Runtime& runtime() {
  static std::unique_ptr<api::Runtime> r = [] {
    api::RuntimeOptions o;
    o.memory = true;
    o.dataDir = "/nonexistent-tessaron-fuzz";
    o.serviceUrl.clear();
    auto made = std::make_unique<api::Runtime>(o);
    made->context().location.setCurrentAccountId("fuzz-account");
    return made;
  }();
  return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t selector = data[0] % 3;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (selector) {
    case 0: {
      const auto body = account::parseReplyBody(input);
      (void)account::apiException(500, body);
      try {
        (void)account::parseTokenPair(body);
      } catch (const core::CommandError&) {
      }
      try {
        const Json profile = account::parseUserProfile(body);
        (void)account::displayName(profile);
        (void)profile.dump(-1, ' ', false, Json::error_handler_t::replace);
      } catch (const core::CommandError&) {
      }
      break;
    }
    case 1: {
      auto& ctx = runtime().context();
      ctx.kv.set("tessaron.settings.fuzz-account", input);
      const Json settings = shell::loadSettings(ctx);
      shell::saveSettings(ctx, settings);
      // What was saved must read back as the same record.
      if (shell::loadSettings(ctx) != settings) __builtin_trap();
      for (const auto& key : ctx.kv.keysWithPrefix("tessaron.settings.fuzz-account.corrupt-")) ctx.kv.remove(key);
      break;
    }
    case 2: {
      const std::size_t third = input.size() / 3;
      (void)account::buildServiceUrl(input.substr(0, third), input.substr(third, third),
                                     {{"a", input.substr(2 * third)}, {input.substr(2 * third), "b"}});
      break;
    }
  }
  return 0;
}
