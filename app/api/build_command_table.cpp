/*
 * Builds a single command table by calling each subsystem's register function in turn, and returns
 * it by value. Only the file-layer commands get a factory, manifestHooksFor, which hands them the
 * store's manifest load and write, so the file layer can call store code through these hooks
 * alone.
 */
#include "app/account/account_commands.h"
#include "app/api/api_commands.h"
#include "app/api/build_command_table.h"
#include "app/content/content_commands.h"
#include "app/fs/fs_commands.h"
#include "app/fs/host_file_commands.h"
#include "app/keys/keys_commands.h"
#include "app/media/media_commands.h"
#include "app/llm/llm_commands.h"
#include "app/shell/palette_commands.h"
#include "app/shell/platform_commands.h"
#include "app/shell/settings_commands.h"
#include "app/shell/startup_commands.h"
#include "app/store/manifest.h"
#include "app/store/search/search_commands.h"
#include "app/store/store_commands.h"

namespace tessaron::api {

using namespace core;

namespace {
// Relocation lives in the file layer but must load and write manifests of the store.
fs::ManifestHooks manifestHooksFor(Context& ctx) {
  // Both lambdas capture ctx by reference, so the hooks must not outlive the context they were
  // built for.
  return fs::ManifestHooks{
      [&ctx](const std::string& path) { return store::loadManifest(ctx, path); },
      [&ctx](const Json& manifest, const std::string& path) { store::writeManifest(ctx, manifest, path); }};
}
}  // namespace

CommandTable buildCommandTable() {
  CommandTable table;
  // Order matters where one registration uses types that an earlier one defined, as the model
  // commands do with the store's.
  registerApiCommands(table);
  account::registerAccountCommands(table);
  content::registerContentCommands(table);
  // The factory is passed uncalled; hooks are made for a context only when the file-layer code
  // calls it.
  fs::registerFsCommands(table, manifestHooksFor);
  fs::registerHostFileCommands(table);
  keys::registerKeysCommands(table);
  media::registerMediaCommands(table);
  shell::registerPaletteCommands(table);
  shell::registerPlatformCommands(table);
  shell::registerSettingsCommands(table);
  shell::registerStartupCommands(table);
  store::registerStoreCommands(table);
  store::registerSearchCommands(table);
  // After the store: its record types are used by the model commands.
  llm::registerLlmCommands(table);
  // The caller gets the table by value and owns it from here on.
  return table;
}

}  // namespace tessaron::api
