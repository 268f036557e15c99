#pragma once
// Shared pieces of the ingest tests: a library with a few pages and a document for the
// new-page dialog's material. Used only by tests.
#include <string>

#include "app/core/json.h"
#include "app/fs/file_system.h"
#include "app/store/page_record_view.h"
#include "app/store/pages.h"

namespace tessaron::llm::testing {

// A document of one paragraph per line.
inline Json documentOf(const std::string& text) { return Json{{"ops", Json::array({Json{{"insert", text + "\n"}}})}}; }

inline Json addPage(core::Context& ctx, const std::string& id, const std::string& title, const std::string& text,
                    const Json& types = Json::array({"concept", "analysis"})) {
  return store::createPage(ctx, Json{{"id", id},
                                     {"title", title},
                                     {"delta", documentOf(text)},
                                     {"llmResponse", Json{{"pageTypes", types}, {"tags", Json::array()}}}});
}

inline int countFiles(core::Context& ctx, const std::string& folder) {
  try {
    int n = 0;
    for (const auto& name : ctx.files.listFiles(folder))
      if (name.size() > 5 && name.substr(name.size() - 5) == ".json") ++n;
    return n;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace tessaron::llm::testing
