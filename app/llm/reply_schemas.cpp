/*
 * Checks model replies against three fixed shapes and builds a cleaned copy of each. A Checker
 * collects issues, each with a dotted field path, while a validator walks the reply. The validator
 * copies only the fields it accepts into a fresh object and fills in defaults. Checking does not
 * stop at the first problem, so one pass reports every problem. finish() then returns either the
 * cleaned object or a null value together with all the issues. schemaFailureMessage turns the
 * issue list into one line with a limited number of entries.
 */
#include "app/llm/reply_schemas.h"

#include <algorithm>
#include <iterator>

#include "app/text/utf8.h"

namespace tessaron::llm {

namespace {

// Names the kind of a wrong value in an issue reason. Any value not caught by the earlier tests is
// reported as an object.
std::string kindOf(const Json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "a boolean";
  if (v.is_number()) return "a number";
  if (v.is_string()) return "a string";
  if (v.is_array()) return "an array";
  return "an object";
}

// A value from the reply quoted in a reason: short, on one line, and without the ";" that
// separates entries of the message.
std::string quoted(const std::string& value) {
  // The value is sanitised and cut to 40 code points before the separator characters are blanked
  // out. The ellipsis test uses the original value, so a 41-character value shows 40 characters
  // followed by "…". Blanking the double quote keeps the surrounding quotes unambiguous.
  std::string shown = text::codePointPrefix(text::sanitizeUtf8(value), 40);
  for (char& c : shown)
    if (c == ';' || c == '\n' || c == '\r' || c == '"') c = ' ';
  if (text::codePointCount(value) > 40) shown += "…";
  return "\"" + shown + "\"";
}

// Collects every issue instead of throwing. Each access to a field's value comes after a type
// check, so a malformed reply only adds issues.
class Checker {
 public:
  std::vector<SchemaIssue> issues;

  // An empty path means the reply itself, which is reported as "(root)".
  void add(const std::string& path, std::string reason) { issues.push_back({path.empty() ? "(root)" : path, std::move(reason)}); }

  // Paths nest by chaining: join(join("relations", 2), "slug") gives "relations.2.slug".
  static std::string join(const std::string& path, const std::string& field) { return path.empty() ? field : path + "." + field; }
  static std::string join(const std::string& path, std::size_t index) { return join(path, std::to_string(index)); }

  // The field when present and not null.
  static const Json* present(const Json& object, const char* field) {
    auto it = object.find(field);
    // A null is treated as missing, so "absent" and "null" produce the same result for every field
    // checked through this helper.
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
  }

  bool expectString(const Json& v, const std::string& path) {
    if (v.is_string()) return true;
    add(path, "expected a string, got " + kindOf(v));
    return false;
  }
  bool expectArray(const Json& v, const std::string& path) {
    if (v.is_array()) return true;
    add(path, "expected an array, got " + kindOf(v));
    return false;
  }
  bool expectObject(const Json& v, const std::string& path) {
    if (v.is_object()) return true;
    add(path, "expected an object, got " + kindOf(v));
    return false;
  }

  // A required text field copied to `out`.
  void requiredString(const Json& in, Json& out, const char* field, const std::string& path, bool nonEmpty = false) {
    const Json* v = present(in, field);
    // A missing required field records "required" and copies nothing into `out`.
    if (!v) return add(join(path, field), "required");
    if (!expectString(*v, join(path, field))) return;
    // Only the page title passes nonEmpty. The emptiness test runs after the type test, so a value
    // that is not a string reports only the type issue.
    if (nonEmpty && v->get_ref<const std::string&>().empty()) return add(join(path, field), "must not be empty");
    out[field] = *v;
  }
  // An optional text field copied to `out` when present.
  void optionalString(const Json& in, Json& out, const char* field, const std::string& path) {
    const Json* v = present(in, field);
    // An optional field of the wrong type is reported and left out. `out` then keeps whatever
    // default the caller set before this call.
    if (v && expectString(*v, join(path, field))) out[field] = *v;
  }

  template <std::size_t N>
  void oneOf(const Json& v, const std::string& path, const char* const (&allowed)[N], const char* what) {
    if (!expectString(v, path)) return;
    const auto& s = v.get_ref<const std::string&>();
    if (std::none_of(std::begin(allowed), std::end(allowed), [&](const char* a) { return s == a; }))
      add(path, quoted(s) + " is not " + what);
  }
};

void checkRelatedTopic(Checker& c, const Json& in, Json& out, const std::string& path) {
  // If the topic is not an object, `out` stays null and only the issue is recorded. Any issue
  // discards the whole result in finish().
  if (!c.expectObject(in, path)) return;
  out = Json::object();
  c.requiredString(in, out, "slug", path);
  c.requiredString(in, out, "title", path);
  c.optionalString(in, out, "relationship", path);
}

void checkOperation(Checker& c, const Json& in, Json& out, const std::string& path) {
  if (!c.expectObject(in, path)) return;
  // Unlike the other checks, this copies the whole operation, so its unknown keys survive. Only
  // `type` and `payload` are checked.
  out = in;  // other keys of an operation stay
  const Json* type = Checker::present(in, "type");
  if (!type) c.add(Checker::join(path, "type"), "required");
  else c.expectString(*type, Checker::join(path, "type"));
  if (const Json* payload = Checker::present(in, "payload")) c.expectObject(*payload, Checker::join(path, "payload"));
  else out.erase("payload");
}

Validation finish(Checker& c, Json value) {
  // Any issue discards the partly built value, so a caller never receives a reply that is only
  // half checked.
  if (!c.issues.empty()) return {Json(), std::move(c.issues)};
  return {std::move(value), {}};
}

}  // namespace

Validation validateCompiledPage(const Json& reply) {
  Checker c;
  // A root that is not an object produces a single "(root)" issue and stops the check.
  if (!c.expectObject(reply, "")) return finish(c, Json());
  Json out = Json::object();
  c.requiredString(reply, out, "title", "", true);

  if (const Json* types = Checker::present(reply, "pageTypes"); !types) {
    c.add("pageTypes", "required");
  } else if (c.expectArray(*types, "pageTypes")) {
    // The size checks and the per-element checks all run. For example, four capitalised types
    // report "pageTypes" and then "pageTypes.0" through "pageTypes.3", in that order.
    if (types->empty()) c.add("pageTypes", "needs at least 1 value, got none");
    if (types->size() > 3) c.add("pageTypes", "allows at most 3 values, got " + std::to_string(types->size()));
    for (std::size_t i = 0; i < types->size(); ++i)
      c.oneOf((*types)[i], Checker::join("pageTypes", i), kPageTypeValues, "an allowed page type (exact lower case)");
    out["pageTypes"] = *types;
  }

  // The default is written before the optional check. An absent, null or rejected tags field
  // therefore leaves an empty array.
  out["tags"] = Json::array();
  if (const Json* tags = Checker::present(reply, "tags"); tags && c.expectArray(*tags, "tags")) {
    for (std::size_t i = 0; i < tags->size(); ++i) c.expectString((*tags)[i], Checker::join("tags", i));
    out["tags"] = *tags;
  }

  out["relatedTopics"] = Json::array();
  if (const Json* topics = Checker::present(reply, "relatedTopics"); topics && c.expectArray(*topics, "relatedTopics")) {
    for (std::size_t i = 0; i < topics->size(); ++i) {
      Json topic;
      checkRelatedTopic(c, (*topics)[i], topic, Checker::join("relatedTopics", i));
      out["relatedTopics"].push_back(std::move(topic));
    }
  }

  out["summary"] = "";
  c.optionalString(reply, out, "summary", "");
  c.requiredString(reply, out, "body_html", "");

  // Operations have no default. The key is missing from the result when the reply has no
  // operations or has null there.
  if (const Json* operations = Checker::present(reply, "operations");
      operations && c.expectArray(*operations, "operations")) {
    Json list = Json::array();
    for (std::size_t i = 0; i < operations->size(); ++i) {
      Json op;
      checkOperation(c, (*operations)[i], op, Checker::join("operations", i));
      list.push_back(std::move(op));
    }
    out["operations"] = std::move(list);
  }
  return finish(c, std::move(out));
}

Validation validateIngestDecision(const Json& reply) {
  Checker c;
  if (!c.expectObject(reply, "")) return finish(c, Json());
  Json out = Json::object();
  if (const Json* action = Checker::present(reply, "action"); !action) {
    c.add("action", "required");
  } else {
    static constexpr const char* kActions[] = {"merge", "append", "create"};
    c.oneOf(*action, "action", kActions, "one of merge, append, create");
    out["action"] = *action;
  }
  // This uses find rather than present(), so an explicit null is copied through as null instead of
  // being dropped. A value that is neither null nor a string is an issue.
  if (auto it = reply.find("targetPageId"); it != reply.end()) {
    if (it->is_null() || c.expectString(*it, "targetPageId")) out["targetPageId"] = *it;
  }
  c.requiredString(reply, out, "reason", "");
  return finish(c, std::move(out));
}

Validation validateRelationAnalysis(const Json& reply) {
  Checker c;
  if (!c.expectObject(reply, "")) return finish(c, Json());
  Json relations = Json::array();
  const Json* list = Checker::present(reply, "relations");
  if (!list) {
    c.add("relations", "required");
  } else if (c.expectArray(*list, "relations")) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Json& item = (*list)[i];
      const std::string path = Checker::join("relations", i);
      // An element that is not an object is reported and skipped, and the remaining elements are
      // still checked.
      if (!c.expectObject(item, path)) continue;
      Json r = Json::object();
      c.requiredString(item, r, "slug", path);
      if (const Json* type = Checker::present(item, "relationType"); !type) {
        c.add(Checker::join(path, "relationType"), "required");
      } else {
        c.oneOf(*type, Checker::join(path, "relationType"), kRelationTypeValues,
                "one of related, builds_on, contrasts, depends_on, implements");
        r["relationType"] = *type;
      }
      if (const Json* confidence = Checker::present(item, "confidence"); !confidence) {
        c.add(Checker::join(path, "confidence"), "required");
      } else if (!confidence->is_number()) {
        c.add(Checker::join(path, "confidence"), "expected a number, got " + kindOf(*confidence));
      } else {
        const double value = confidence->get<double>();
        // The negated range test also rejects NaN, because every comparison with NaN is false.
        // Both bounds are inclusive: 0 and 1 pass, while 1.01 fails.
        if (!(value >= 0.0 && value <= 1.0)) c.add(Checker::join(path, "confidence"), "must be between 0 and 1");
        r["confidence"] = *confidence;
      }
      c.optionalString(item, r, "reason", path);
      relations.push_back(std::move(r));
    }
  }
  // The cleaned result always wraps the list under "relations", even when the list is empty.
  return finish(c, Json{{"relations", std::move(relations)}});
}

std::string schemaFailureMessage(const std::vector<SchemaIssue>& issues) {
  // A reply can hold thousands of bad entries; the message is read by a person and sent
  // back to the model, so it names the first ones and counts the rest.
  constexpr std::size_t kShown = 20;
  // The first 20 issues are listed. With 25 issues, the message lists entries 0 to 19 and ends
  // with "; (+5 more)".
  std::string message = kSchemaFailurePrefix;
  for (std::size_t i = 0; i < issues.size() && i < kShown; ++i) {
    if (i) message += "; ";
    message += issues[i].path + ": " + issues[i].reason;
  }
  if (issues.size() > kShown) message += "; (+" + std::to_string(issues.size() - kShown) + " more)";
  return message;
}

}  // namespace tessaron::llm
