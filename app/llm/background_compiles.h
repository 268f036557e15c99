#pragma once
// The compiles that refresh a page's metadata after a local change has been saved — an
// edit ("wiki_edit"), a restore from the recycle bin ("wiki_restore") and a move to the
// recycle bin ("wiki_delete"). They run after the change and never undo it: a failure is
// logged and reported in the result, the saved content stays as it is.
#include <string>
#include <vector>

#include "app/core/context.h"
#include "app/core/json.h"

namespace tessaron::llm {

struct EditRecompile {
  std::string pageId;
  std::string previousSlug;                    // the slug before the save
  std::vector<std::string> previousPageTypes;  // the types before the save
  std::vector<std::string> typedTags;          // the tags the user saved
};

// Compiles the saved page and applies types, tags and summary. Tags the user changed
// while the compile ran are kept (the model's tags only replace the typed ones), and so
// are the body and title of any later save.
// → {ok, message, page?}: message "已更新档案元数据", or the failure's message.
Json recompileAfterEdit(core::Context& ctx, const EditRecompile& request);

// Compiles a restored page and applies the result. → {ok, message}
Json recompileAfterRestore(core::Context& ctx, const std::string& pageId);

// Tells the model about a page moved to the recycle bin; the reply is not used.
// → {ok, message}
Json recompileAfterDelete(core::Context& ctx, const std::string& pageId);

}  // namespace tessaron::llm
