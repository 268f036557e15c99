#pragma once
// The media.* commands: storing images, PDFs and videos, PDF text, unreferenced media,
// usage, and the Markdown exports.
#include "app/core/command_table.h"

namespace tessaron::media {

void registerMediaCommands(core::CommandTable& table);

}  // namespace tessaron::media
