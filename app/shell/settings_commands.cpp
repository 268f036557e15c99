/*
 * Registers the shell.* settings commands. It defines the "Settings" shape, then adds commands
 * whose handlers call the settings functions and pass every returned record through forScreens, so
 * a model key held in the clear is replaced by its masked form before it leaves the core. The
 * argument shapes limit what screens may send. The handlers only forward those values, or the
 * clock's current time, to the updaters, which do the reading, merging and saving.
 */
#include "app/shell/settings_commands.h"

#include "app/core/clock.h"
#include "app/shell/settings.h"

namespace tessaron::shell {

using namespace core;
using core::string;

namespace {

// A field that holds text or null, used for every optional text field of the record.
Shape textOrNull() { return nullable(string()); }

// The record as screens see it: the model key never leaves the core in the clear.
Json forScreens(Json record) {
  // The record is taken by value, so the mask changes only the copy that is returned; a key that
  // is null or not text is left as it is.
  Json& key = record["llm"]["apiKey"];
  if (key.is_string()) key = maskApiKey(key.get<std::string>());
  return record;
}

}  // namespace

std::string maskApiKey(const std::string& key) {
  constexpr std::size_t kShown = 4;
  // Keys of up to eight characters are hidden entirely, and longer ones show their last four:
  // "sk-abcdefgh1234" (15 characters) gives eight dots and "1234". The run of dots has the same
  // length either way, so the key's length is not shown.
  if (key.size() <= 2 * kShown) return std::string("••••••••");
  return "••••••••" + key.substr(key.size() - kShown);
}

// The "Settings" type must be defined here before named("Settings") below can refer to it.
void registerSettingsCommands(CommandTable& t) {
  t.defineType("Settings",
               object({req("libraryPath", textOrNull()),
                       req("llm", object({req("mode", string()), req("provider", textOrNull()), req("model", textOrNull()),
                                          req("apiKey", textOrNull())})),
                       req("backup", object({req("enabled", boolean()), req("lastBackupAt", textOrNull()),
                                             req("salt", textOrNull()), req("wrappedMKBase64", textOrNull()),
                                             req("wrappedMKNonceBase64", textOrNull()),
                                             req("wrappedMKPwdBase64", textOrNull()),
                                             req("wrappedMKPwdNonceBase64", textOrNull()),
                                             req("dismissedInSession", boolean()),
                                             req("permanentlyDismissed", boolean()),
                                             req("firstPromptedAt", textOrNull())})),
                       req("sidebarExpandedGroupIds", nullable(array(string()))), req("telemetryEnabled", boolean()),
                       req("imageRefsMigratedAt", textOrNull()), req("wikilinkHintDismissedAt", textOrNull()),
                       req("wikilinkFirstLinkAt", textOrNull()), req("theme", oneOf({"light", "dark", "system"}))}));
  const Shape settings = named("Settings");

  t.add({"shell.loadSettings", "The signed-in account's settings (the model key masked)", object({}), settings},
        [](Context& c, const Json&) { return forScreens(loadSettings(c)); });
  t.add({"shell.updateLlm", "Changes how the model is reached; apiKey null forgets the key for this run",
         object({opt("mode", oneOf({"platform", "byok"})), opt("provider", textOrNull()), opt("model", textOrNull())}),
         settings},
        [](Context& c, const Json& a) {
          // Only the fields the caller sent are copied, so updateLlm merges them over the stored
          // values and leaves the rest unchanged. No other argument reaches the updater.
          Json partial = Json::object();
          for (const char* f : {"mode", "provider", "model"})
            if (a.contains(f)) partial[f] = a[f];
          return forScreens(updateLlm(c, partial));
        });
  t.add({"shell.updateSidebarExpanded", "Remembers which groups are open in the sidebar",
         object({req("groupIds", array(string()))}), settings},
        [](Context& c, const Json& a) { return forScreens(updateSidebarExpanded(c, a["groupIds"])); });
  // The stamp comes from the context's clock, not from the caller.
  t.add({"shell.updateWikilinkHintDismissed", "Remembers that the editor's link hint was closed", object({}), settings},
        [](Context& c, const Json&) { return forScreens(updateWikilinkHintDismissed(c, c.clock.nowIso())); });
  t.add({"shell.updateWikilinkFirstLink", "Remembers when the first page link was made", object({}), settings},
        [](Context& c, const Json&) { return forScreens(updateWikilinkFirstLink(c, c.clock.nowIso())); });
  t.add({"shell.updateTheme", "Sets the colour theme (also before any sign-in)",
         object({req("mode", oneOf({"light", "dark", "system"}))}), settings},
        [](Context& c, const Json& a) { return forScreens(updateTheme(c, a["mode"].get<std::string>())); });
  t.add({"shell.updateTelemetryEnabled", "Turns the anonymous usage counts on or off",
         object({req("enabled", boolean())}), settings},
        [](Context& c, const Json& a) { return forScreens(updateTelemetryEnabled(c, a["enabled"].get<bool>())); });
  // This command reads no settings. It accepts any mode text, and the answer is computed from the
  // two arguments alone.
  t.add({"shell.resolveTheme", "The theme shown for a mode and the system's preference",
         object({req("mode", string()), req("systemPrefersDark", boolean())}), oneOf({"light", "dark"})},
        [](Context&, const Json& a) {
          return Json(resolveTheme(a["mode"].get<std::string>(), a["systemPrefersDark"].get<bool>()));
        });
}

}  // namespace tessaron::shell
