#pragma once
// The relation analysis the library store's orphan recall uses, backed by the model
// (the same prompt and checks as an ingest's relation analysis). Installed into each
// core at assembly; failures yield no relations.
#include "app/store/relations.h"

namespace tessaron::llm {

class ModelRelationAnalyzer final : public store::RelationAnalyzer {
 public:
  // `page` {title, pageTypes, tags, keyPoints}; `candidates` PageSummaries. More than 80
  // candidates are narrowed to the 50 most recently updated first (a library of thousands
  // of pages does not fit one prompt).
  Json analyze(core::Context& ctx, const Json& page, const Json& candidates) override;
};

// Installs the analyzer into the core of `ctx`.
void installModelRelationAnalyzer(core::Context& ctx);

}  // namespace tessaron::llm
