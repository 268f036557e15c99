/*
 * Builds shapes as immutable shared nodes and checks JSON values against them depth first. Each
 * builder fills one Node and wraps it through make, so copying a Shape only shares the pointer.
 * checkShape runs a Checker that walks shape and value together, extends a dotted location as it
 * descends and stops at the first mismatch, returning it as text; path strings go to the caller's
 * check, whose exceptions escape. Named shapes are resolved through the TypeCatalogue at check
 * time, so a type may refer to itself or to types defined after it. shapeToJson prints the same
 * tree as nested JSON.
 */
#include "app/core/shape.h"

#include <cmath>
#include <stdexcept>

namespace tessaron::core {

namespace {

// Every builder ends here; the node is const once shared, so a shape never changes after it is
// built.
Shape make(Shape::Node node) { return Shape(std::make_shared<const Shape::Node>(std::move(node))); }

Shape simple(Shape::Kind kind) {
  Shape::Node n;
  n.kind = kind;
  return make(std::move(n));
}

// Gives the dotted location of a child: join("", "tags") is "tags", and join("tags", "2") is
// "tags.2".
std::string join(const std::string& at, const std::string& name) { return at.empty() ? name : at + "." + name; }

const char* typeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    case Json::value_t::discarded: return "nothing";
    default: return "number";
  }
}

// Also accepts floats with an integer value: 3.0 passes, 3.5 fails, and infinity and NaN fail the
// finiteness test.
bool isInteger(const Json& v) {
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && std::floor(d) == d;
}

// Holds references only, so it must not outlive the catalogue and the path check handed to
// checkShape.
struct Checker {
  const TypeCatalogue& types;
  const PathCheck& checkPath;

  std::string mismatch(const std::string& at, const std::string& reason) const {
    return (at.empty() ? std::string("(root)") : at) + ": " + reason;
  }

  // Returns an empty string when v fits, else the first mismatch in document order; every caller
  // stops at the first non-empty result.
  std::string check(const Shape& shape, const Json& v, const std::string& at) const {
    const Shape::Node& n = shape.node();
    switch (n.kind) {
      case Shape::Kind::Any: return {};
      case Shape::Kind::Null: return v.is_null() ? std::string() : mismatch(at, std::string("expected null, got ") + typeName(v));
      case Shape::Kind::Boolean:
        return v.is_boolean() ? std::string() : mismatch(at, std::string("expected a boolean, got ") + typeName(v));
      case Shape::Kind::Integer: return isInteger(v) ? std::string() : mismatch(at, "expected an integer");
      case Shape::Kind::Number: return v.is_number() ? std::string() : mismatch(at, std::string("expected a number, got ") + typeName(v));
      case Shape::Kind::String: return v.is_string() ? std::string() : mismatch(at, std::string("expected a string, got ") + typeName(v));
      // Only the type is checked here; refusing the path is left to checkPath, which throws
      // instead of returning a message, and an empty checkPath accepts every string.
      case Shape::Kind::Path:
        if (!v.is_string()) return mismatch(at, std::string("expected a path, got ") + typeName(v));
        if (checkPath) checkPath(v.get_ref<const std::string&>(), n.access);
        return {};
      case Shape::Kind::Literal:
        return v.is_string() && v.get_ref<const std::string&>() == n.text ? std::string() : mismatch(at, "expected \"" + n.text + "\"");
      // items holds the single element shape; the first bad element ends the walk, for example
      // "tags.2: expected a string, got number".
      case Shape::Kind::Array: {
        if (!v.is_array()) return mismatch(at, std::string("expected an array, got ") + typeName(v));
        for (std::size_t i = 0; i < v.size(); ++i)
          if (auto e = check(n.items.front(), v[i], join(at, std::to_string(i))); !e.empty()) return e;
        return {};
      }
      case Shape::Kind::Record: {
        if (!v.is_object()) return mismatch(at, std::string("expected an object, got ") + typeName(v));
        for (const auto& [key, value] : v.items())
          if (auto e = check(n.items.front(), value, join(at, key)); !e.empty()) return e;
        return {};
      }
      case Shape::Kind::Object: {
        if (!v.is_object()) return mismatch(at, std::string("expected an object, got ") + typeName(v));
        for (const auto& f : n.fields) {
          const auto it = v.find(f.name);
          // An optional field that is missing or null counts as absent unless its own shape is
          // Null, so opt("x", null()) still checks a null. A required null is checked against its
          // shape, giving for example "x: expected a string, got null".
          if (it == v.end() || (f.optional && it->is_null() && f.shape.kind() != Shape::Kind::Null)) {
            if (!f.optional) return mismatch(join(at, f.name), "required");
            continue;
          }
          if (auto e = check(f.shape, *it, join(at, f.name)); !e.empty()) return e;
        }
        return {};
      }
      // Tries the alternatives in order and accepts the first that fits; otherwise it reports the
      // first alternative's error, so nullable(string()) on 5 reads "expected a string, got
      // number".
      case Shape::Kind::Union: {
        std::string first;
        for (const auto& alt : n.items) {
          auto e = check(alt, v, at);
          if (e.empty()) return {};
          if (first.empty()) first = e;
        }
        // A union of literals reads better as the list of allowed values.
        bool literals = !n.items.empty();
        std::string allowed;
        for (const auto& alt : n.items) {
          if (alt.kind() != Shape::Kind::Literal) literals = false;
          else allowed += (allowed.empty() ? "\"" : ", \"") + alt.node().text + "\"";
        }
        // For oneOf({"light", "dark"}) and the value "blue", this gives "(root): expected one of
        // "light", "dark"".
        return literals ? mismatch(at, "expected one of " + allowed) : first;
      }
      // Resolved at check time; an undefined name throws std::logic_error out of the check.
      case Shape::Kind::Named: return check(types.lookup(n.text), v, at);
    }
    return {};
  }
};

}  // namespace

Shape::Shape() : node_(std::make_shared<const Node>()) {}

Shape any() { return simple(Shape::Kind::Any); }
Shape null() { return simple(Shape::Kind::Null); }
Shape boolean() { return simple(Shape::Kind::Boolean); }
Shape integer() { return simple(Shape::Kind::Integer); }
Shape number() { return simple(Shape::Kind::Number); }
Shape string() { return simple(Shape::Kind::String); }

Shape path(PathAccess access) {
  Shape::Node n;
  n.kind = Shape::Kind::Path;
  n.access = access;
  return make(std::move(n));
}

Shape literal(std::string value) {
  Shape::Node n;
  n.kind = Shape::Kind::Literal;
  n.text = std::move(value);
  return make(std::move(n));
}

// Builds a union of string literals, which the checker reports as a list of allowed values.
Shape oneOf(std::initializer_list<const char*> values) {
  std::vector<Shape> alts;
  for (const char* v : values) alts.push_back(literal(v));
  return unionOf(std::move(alts));
}

Shape array(Shape item) {
  Shape::Node n;
  n.kind = Shape::Kind::Array;
  n.items.push_back(std::move(item));
  return make(std::move(n));
}

Shape record(Shape value) {
  Shape::Node n;
  n.kind = Shape::Kind::Record;
  n.items.push_back(std::move(value));
  return make(std::move(n));
}

Shape object(std::vector<Shape::Field> fields) {
  Shape::Node n;
  n.kind = Shape::Kind::Object;
  n.fields = std::move(fields);
  return make(std::move(n));
}

Shape openObject(std::vector<Shape::Field> fields) {
  Shape::Node n;
  n.kind = Shape::Kind::Object;
  n.fields = std::move(fields);
  n.open = true;
  return make(std::move(n));
}

Shape unionOf(std::vector<Shape> alternatives) {
  Shape::Node n;
  n.kind = Shape::Kind::Union;
  n.items = std::move(alternatives);
  return make(std::move(n));
}

// null is the second alternative, so a mismatch reports the inner shape's error.
Shape nullable(Shape inner) { return unionOf({std::move(inner), null()}); }

Shape named(std::string name) {
  Shape::Node n;
  n.kind = Shape::Kind::Named;
  n.text = std::move(name);
  return make(std::move(n));
}

Shape::Field req(std::string name, Shape shape) { return Shape::Field{std::move(name), std::move(shape), false}; }
Shape::Field opt(std::string name, Shape shape) { return Shape::Field{std::move(name), std::move(shape), true}; }

// Names are unique: a second definition throws. The order of definition is kept for all().
void TypeCatalogue::define(const std::string& name, Shape shape) {
  if (has(name)) throw std::logic_error("type defined twice: " + name);
  types_.emplace_back(name, std::move(shape));
}

bool TypeCatalogue::has(const std::string& name) const {
  for (const auto& [n, s] : types_)
    if (n == name) return true;
  return false;
}

// Linear search; the returned reference points into types_ and stays valid only until the next
// define.
const Shape& TypeCatalogue::lookup(const std::string& name) const {
  for (const auto& [n, s] : types_)
    if (n == name) return s;
  throw std::logic_error("undefined type: " + name);
}

std::string checkShape(const Shape& shape, const Json& value, const TypeCatalogue& types, const PathCheck& checkPath) {
  return Checker{types, checkPath}.check(shape, value, "");
}

Json shapeToJson(const Shape& shape) {
  const Shape::Node& n = shape.node();
  switch (n.kind) {
    case Shape::Kind::Any: return {{"kind", "any"}};
    case Shape::Kind::Null: return {{"kind", "null"}};
    case Shape::Kind::Boolean: return {{"kind", "boolean"}};
    case Shape::Kind::Integer: return {{"kind", "integer"}};
    case Shape::Kind::Number: return {{"kind", "number"}};
    case Shape::Kind::String: return {{"kind", "string"}};
    case Shape::Kind::Path: {
      // Indexed by the enum's value, so this list must follow the order of PathAccess.
      static const char* const kAccess[] = {"read", "write", "open", "serve"};
      return {{"kind", "path"}, {"access", kAccess[static_cast<int>(n.access)]}};
    }
    case Shape::Kind::Literal: return {{"kind", "literal"}, {"value", n.text}};
    case Shape::Kind::Array: return {{"kind", "array"}, {"items", shapeToJson(n.items.front())}};
    case Shape::Kind::Record: return {{"kind", "record"}, {"values", shapeToJson(n.items.front())}};
    case Shape::Kind::Object: {
      Json fields = Json::array();
      for (const auto& f : n.fields)
        fields.push_back({{"name", f.name}, {"optional", f.optional}, {"shape", shapeToJson(f.shape)}});
      return {{"kind", "object"}, {"open", n.open}, {"fields", std::move(fields)}};
    }
    case Shape::Kind::Union: {
      Json alts = Json::array();
      for (const auto& a : n.items) alts.push_back(shapeToJson(a));
      return {{"kind", "union"}, {"of", std::move(alts)}};
    }
    case Shape::Kind::Named: return {{"kind", "named"}, {"name", n.text}};
  }
  // Reached only for a kind value outside the enum.
  return nullptr;
}

}  // namespace tessaron::core
