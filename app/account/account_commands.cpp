/*
 * Registers the account commands on a command table: a named result type first, then one entry per
 * command made of its name, a description, an argument schema and a result schema, paired with a
 * handler. Each handler pulls its arguments out of the JSON, hands them to the sign-in, sign-up,
 * sign-out, telemetry or service-address functions, and turns their answer into JSON. The sign-out
 * and track handlers always answer JSON null. "SignInResult" is defined before the two commands
 * that name it as their result.
 */
#include "app/account/account_commands.h"

#include "app/account/service_requester.h"
#include "app/account/service_url.h"
#include "app/account/sign_in.h"
#include "app/account/sign_out.h"
#include "app/account/telemetry.h"
#include "app/shell/startup.h"

namespace tessaron::account {

using namespace core;
using core::string;

void registerAccountCommands(CommandTable& t) {
  // The shared result of sign-in and sign-up: `remembered` says whether the session was kept, and
  // the optional `warning` carries text such as a credential-store failure.
  t.defineType("SignInResult", object({req("remembered", boolean()), opt("warning", string())}));

  t.add({"account.signIn", "Signs in with e-mail and password and keeps the session", 
         object({req("email", string()), req("password", string())}), named("SignInResult")},
        [](Context& c, const Json& a) { return signIn(c, requireString(a, "email"), requireString(a, "password")); });
  t.add({"account.signUp", "Registers an account and keeps its session",
         object({req("email", string()), opt("nickname", string()), req("password", string()),
                 req("confirmPassword", string()), req("consent", boolean())}),
         named("SignInResult")},
        [](Context& c, const Json& a) {
          // The form is filled field by field so that signUp can check it as a whole (consent
          // first, then e-mail, password, length, classes, confirmation) before anything is sent.
          RegistrationForm form;
          form.email = requireString(a, "email");
          form.nickname = optionalString(a, "nickname");
          form.password = requireString(a, "password");
          form.confirmPassword = requireString(a, "confirmPassword");
          form.consent = optionalBool(a, "consent");
          return signUp(c, form);
        });
  t.add({"account.signOutInfo", "What the sign-out dialog warns about: a cloud copy, changes not yet synced",
         object({}), object({req("hasCloudCopy", boolean()), req("pendingCount", integer())})},
        [](Context& c, const Json&) { return signOutInfo(c); });
  t.add({"account.signOut", "Signs out of this machine, optionally deleting the account's local copy",
         object({req("wipeLocalData", boolean())}), null()},
        [](Context& c, const Json& a) {
          // The local sign-out runs first and the session ends afterwards, so the session ends on
          // an account that is already signed out.
          signOut(c, optionalBool(a, "wipeLocalData"));
          shell::endSession(c);
          return Json(nullptr);
        });
  t.add({"account.telemetryCatalog", "Every usage event the application may send", object({}),
         array(object({req("name", string()), req("label", string()), req("props", string())}))},
        [](Context&, const Json&) {
          Json out = Json::array();
          // Each catalogue entry becomes one JSON object with the same three fields, in catalogue
          // order.
          for (const auto& e : telemetryCatalog()) out.push_back({{"name", e.name}, {"label", e.label}, {"props", e.props}});
          return out;
        });
  t.add({"account.track", "Sends one anonymous usage event (unless turned off); never fails",
         object({req("event", string()), opt("props", record(any()))}), null()},
        [](Context& c, const Json& a) {
          // A `props` that is missing or is not an object (an array or a string, say) is replaced
          // by an empty object, so track always receives an object.
          track(c, requireString(a, "event"), a.contains("props") && a["props"].is_object() ? a["props"] : Json::object());
          return Json(nullptr);
        });
  t.add({"account.serviceLinks", "The service's address and its terms and privacy pages", object({}),
         object({req("baseUrl", string()), req("termsUrl", string()), req("privacyUrl", string())})},
        [](Context& c, const Json&) {
          // The service may be absent or may not be a ServiceRequester. Then the cast yields null,
          // the base stays empty, and all three addresses come back as empty strings instead of an
          // error.
          const auto* requester = dynamic_cast<const ServiceRequester*>(c.service);
          const std::string base = requester != nullptr ? requester->baseUrl() : std::string();
          return Json{{"baseUrl", base},
                      {"termsUrl", base.empty() ? std::string() : buildServiceUrl(base, "/terms")},
                      {"privacyUrl", base.empty() ? std::string() : buildServiceUrl(base, "/privacy")}};
        });
}

}  // namespace tessaron::account
