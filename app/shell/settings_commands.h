#pragma once
#include "app/core/command_table.h"

namespace tessaron::shell {

// shell.* commands over the settings record: reading it (the model key masked), the
// updaters the screens use, and the theme rule.
void registerSettingsCommands(core::CommandTable& table);

// How a model key is shown: the last four characters after dots, or all dots when short.
std::string maskApiKey(const std::string& key);

}  // namespace tessaron::shell
