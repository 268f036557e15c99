/*
 * Registers the model-related commands on a CommandTable. It first defines the named result
 * shapes, then adds each command as a name, a description, an argument shape, a result shape and a
 * lambda that reads its arguments and hands them to the settings, connection-check, ingest-job,
 * merge-sweep or re-compile functions. Commands that accept a typed key read it through
 * TypedChoice, whose destructor wipes the key after the handler's call has returned. Opening the
 * settings card pairs the saved card with the provider catalogue, and a catalogue failure becomes
 * a message field rather than a failed command.
 */
#include "app/llm/llm_commands.h"

#include <sodium.h>

#include "app/content/render_delta.h"
#include "app/core/command_error.h"
#include "app/core/json_text.h"
#include "app/llm/background_compiles.h"
#include "app/llm/connection_check.h"
#include "app/llm/ingest_jobs.h"
#include "app/llm/llm_errors.h"
#include "app/llm/merge_journal.h"
#include "app/llm/model_settings.h"
#include "app/llm/provider_catalog.h"
#include "app/text/trim.h"

namespace tessaron::llm {

using namespace core;
using core::string;

namespace {

Shape text() { return core::string(); }
Shape textOrNull() { return nullable(core::string()); }

// Yields a value only when the field is present and a string; an absent field, a JSON null or any
// other type all give nullopt, so {"apiKey": null} is treated like no key at all.
std::optional<std::string> optText(const Json& args, const char* field) {
  if (args.contains(field) && args[field].is_string()) return args[field].get<std::string>();
  return std::nullopt;
}

// The settings card's choice; the typed key is wiped when the command is done with it.
struct TypedChoice {
  ModelChoice choice;
  // The braces fill ModelChoice in the order mode, provider, model, apiKey; mode goes through
  // requireString, while the other three may be absent or null.
  explicit TypedChoice(const Json& args)
      : choice{requireString(args, "mode"), optText(args, "provider"), optText(args, "model"), optText(args, "apiKey")} {}
  // Overwrites the key's bytes in place with sodium_memzero before the string member releases its
  // buffer; the other fields are left as they are.
  ~TypedChoice() {
    if (choice.apiKey) sodium_memzero(choice.apiKey->data(), choice.apiKey->size());
  }
  // With copying deleted, the implicit move is gone too, so the key stays in the one buffer this
  // object's destructor wipes.
  TypedChoice(const TypedChoice&) = delete;
  TypedChoice& operator=(const TypedChoice&) = delete;
};

void defineLlmTypes(CommandTable& t) {
  t.defineType("ModelSettingsCard", object({req("mode", text()), req("provider", textOrNull()), req("model", textOrNull()),
                                            req("keyPresent", boolean()), req("maskedKey", textOrNull())}));
  t.defineType("ProviderCatalog",
               object({req("providers", array(object({req("slug", text()), req("name", text()),
                                                      req("models", array(object({req("slug", text()),
                                                                                  req("name", text())})))})))}));
  t.defineType("ConnectionTestResult", object({req("ok", boolean()), req("message", text())}));
  t.defineType("MergeQuestion", object({req("targetPageId", text()), req("targetTitle", text()), req("reason", text())}));
  t.defineType("IngestState", object({req("stage", textOrNull()), req("steps", array(text())),
                                      req("question", nullable(named("MergeQuestion")))}));
  t.defineType("IngestDecision", object({req("action", oneOf({"merge", "append", "create"})),
                                         opt("targetPageId", textOrNull()), req("reason", text())}));
  // The result of an "ingest" job (jobs.status → result).
  t.defineType("IngestResult", object({req("outcome", oneOf({"created", "merged", "aborted"})),
                                       req("page", nullable(named("PageRecord"))), req("openSlug", text()),
                                       req("decision", named("IngestDecision")), req("relations", array(any()))}));
  t.defineType("RecompileResult", object({req("ok", boolean()), req("message", text()), opt("page", named("PageRecord"))}));
}

Json catalogCard(Context& ctx) {
  // Every key starts as null except the card, so a failure still leaves a complete object. The
  // card is read outside the try, so an error loading it still fails the whole command.
  Json out{{"card", modelSettingsCard(ctx)}, {"catalog", nullptr}, {"catalogError", nullptr}, {"choice", nullptr}};
  try {
    out["catalog"] = getCatalog(ctx);
    // If getCatalog succeeds but choosing fails, the catalogue stays filled while choice stays
    // null and catalogError is set.
    out["choice"] = initialModelChoice(out["catalog"], out["card"]["provider"], out["card"]["model"]);
  } catch (const std::exception& e) {
    // A 503 answered with the detail "服务维护中" yields that detail here; the fixed text is used only
    // when both the detail and the message are empty.
    out["catalogError"] = displayMessage(e, "目录加载失败");
  }
  return out;
}

}  // namespace

void registerLlmCommands(CommandTable& t) {
  defineLlmTypes(t);
  const Shape card = named("ModelSettingsCard");
  // Here mode is limited to "platform" or "byok", although the card declares it only as text; the
  // three other fields may be left out or sent as null.
  const Shape choiceArgs =
      object({req("mode", oneOf({"platform", "byok"})), opt("provider", textOrNull()), opt("model", textOrNull()),
              opt("apiKey", textOrNull())});

  t.add({"llm.getCatalog", "The providers and models of the bring-your-own-key mode (cached 5 minutes)", object({}),
         named("ProviderCatalog")},
        [](Context& c, const Json&) { return getCatalog(c); });
  t.add({"llm.openModelSettings",
         "What the settings card shows on opening: the saved choice, the catalogue (or why it failed) and the first selection",
         object({}),
         object({req("card", card), req("catalog", nullable(named("ProviderCatalog"))), req("catalogError", textOrNull()),
                 req("choice", nullable(object({req("provider", textOrNull()), req("model", textOrNull())})))})},
        [](Context& c, const Json&) { return catalogCard(c); });
  t.add({"llm.loadModelSettings", "The saved model choice; the key only as present or masked", object({}), card},
        [](Context& c, const Json&) { return modelSettingsCard(c); });
  t.add({"llm.saveModelSettings", "Saves mode, provider and model; a typed key goes to the credential store", choiceArgs,
         card},
        [](Context& c, const Json& a) { return saveModelSettings(c, TypedChoice(a).choice); });
  t.add({"llm.testModelSettings", "Tests the shown choice and saves it when the test passes", choiceArgs,
         object({req("ok", boolean()), req("message", text()), req("card", card)})},
        [](Context& c, const Json& a) { return testModelSettings(c, TypedChoice(a).choice); });
  t.add({"llm.clearApiKey", "Deletes the stored model key and forgets it for this run", object({}), card},
        [](Context& c, const Json&) { return clearModelKey(c); });
  t.add({"llm.testLlmConnection", "Tests a provider and key through the service",
         object({opt("apiKey", text()), opt("provider", text())}), named("ConnectionTestResult")},
        [](Context& c, const Json& a) {
          const auto r = testLlmConnection(c, optText(a, "apiKey"), optText(a, "provider"));
          return Json{{"ok", r.ok}, {"message", r.message}};
        });

  t.add({"llm.startIngest",
         "Compiles material into a new page as an \"ingest\" job; the job may stop at a merge question",
         object({req("title", text()), opt("delta", named("Delta")), opt("html", text())}),
         object({req("jobId", text())})},
        [](Context& c, const Json& a) {
          IngestInput input;
          input.title = requireString(a, "title");
          // A blank title is refused here, before any job exists, so the caller gets the error
          // from this call rather than from a job's status.
          if (text::isBlank(input.title)) fail("标题不能为空");
          // A delta object wins over any html argument, and the HTML is rendered from it: a
          // document with the lines "第一段" and "第二段" becomes "<p>第一段</p><p>第二段</p>". Without a
          // delta, the html argument is used as given.
          if (a.contains("delta") && a["delta"].is_object()) {
            input.delta = a["delta"];
            input.html = content::deltaToLlmHtml(input.delta);
          } else {
            input.html = optionalString(a, "html");
          }
          // The input is moved into the job and only its id is returned; progress is read later
          // through llm.ingestState.
          return Json{{"jobId", startIngestJob(c, std::move(input))}};
        });
  t.add({"llm.answerIngestQuestion", "Answers an ingest's merge question; false when it is not waiting for one",
         object({req("jobId", text()), req("answer", oneOf({"abort", "create", "merge"}))}), boolean()},
        [](Context& c, const Json& a) {
          // The parsed answer is dereferenced without a check; the argument shape lists abort,
          // create and merge as the only words accepted.
          return Json(answerIngestQuestion(c, requireString(a, "jobId"), *parseMergeAnswer(requireString(a, "answer"))));
        });
  t.add({"llm.ingestState", "Where a running ingest is, or null once it has ended", object({req("jobId", text())}),
         nullable(named("IngestState"))},
        [](Context& c, const Json& a) {
          auto state = ingestState(c, requireString(a, "jobId"));
          return state ? *state : Json(nullptr);
        });
  t.add({"llm.finishInterruptedMerges", "Completes or undoes ingest merges a crash interrupted", object({}),
         object({req("finished", array(text())), req("removed", array(text()))})},
        [](Context& c, const Json&) { return finishInterruptedMerges(c); });

  t.add({"llm.recompileAfterEdit", "Refreshes a just-edited page's types, tags and summary from the model",
         object({req("pageId", text()), req("previousSlug", text()), req("previousPageTypes", array(text())),
                 req("typedTags", array(text()))}),
         named("RecompileResult")},
        [](Context& c, const Json& a) {
          // The braces fill the request in this order: page id, previous slug, previous page
          // types, then the tags the user typed.
          return recompileAfterEdit(c, {requireString(a, "pageId"), requireString(a, "previousSlug"),
                                        textItems(a, "previousPageTypes"), textItems(a, "typedTags")});
        });
  t.add({"llm.recompileAfterRestore", "Refreshes a restored page's metadata from the model",
         object({req("pageId", text())}), named("RecompileResult")},
        [](Context& c, const Json& a) { return recompileAfterRestore(c, requireString(a, "pageId")); });
  t.add({"llm.recompileAfterDelete", "Tells the model about a page moved to the recycle bin",
         object({req("pageId", text())}), named("RecompileResult")},
        [](Context& c, const Json& a) { return recompileAfterDelete(c, requireString(a, "pageId")); });
}

}  // namespace tessaron::llm
