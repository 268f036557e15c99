#pragma once
// The shape of a command's arguments or result: a small type language that is checked
// at the command boundary and printed as TypeScript for the interface. Shapes are
// values; copying one shares its definition.
//
//   object({req("path", path(Access::Read)), opt("limit", integer())})
//   nullable(named("PageRecord"))     — a type defined once in the catalogue
//   oneOf({"light", "dark"})          — string literals
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/core/json.h"

namespace tessaron::core {

// What a path argument may be used for; checked against the file-access scope.
enum class PathAccess { Read, Write, Open, Serve };

class Shape {
 public:
  enum class Kind { Any, Null, Boolean, Integer, Number, String, Path, Literal, Array, Record, Object, Union, Named };

  struct Field;
  struct Node {
    Kind kind = Kind::Any;
    PathAccess access = PathAccess::Read;  // Path
    std::string text;                      // Literal value, Named type name
    std::vector<Shape> items;              // Array/Record: [item]; Union: alternatives
    std::vector<Field> fields;             // Object
    bool open = false;                     // Object: other fields are allowed and kept
  };

  Shape();
  explicit Shape(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  const Node& node() const { return *node_; }
  Kind kind() const { return node_->kind; }

 private:
  std::shared_ptr<const Node> node_;
};

struct Shape::Field {
  std::string name;
  Shape shape;
  bool optional = false;
  // Optional fields accept null as "absent" (the interface sends undefined as null).
};

Shape any();
Shape null();
Shape boolean();
Shape integer();
Shape number();
Shape string();
Shape path(PathAccess access);
Shape literal(std::string value);
Shape oneOf(std::initializer_list<const char*> values);
Shape array(Shape item);
// An object used as a map from text keys to values of one shape.
Shape record(Shape value);
Shape object(std::vector<Shape::Field> fields);
// Like object(), but fields not listed are allowed (records that keep unknown fields).
Shape openObject(std::vector<Shape::Field> fields);
Shape unionOf(std::vector<Shape> alternatives);
Shape nullable(Shape inner);
// A reference to a type defined by name in the catalogue (see TypeCatalogue).
Shape named(std::string name);

Shape::Field req(std::string name, Shape shape);
Shape::Field opt(std::string name, Shape shape);

// Named types, defined once and referred to by named(). Lookups of undefined names
// are programming errors and throw std::logic_error.
class TypeCatalogue {
 public:
  void define(const std::string& name, Shape shape);
  const Shape& lookup(const std::string& name) const;
  bool has(const std::string& name) const;
  const std::vector<std::pair<std::string, Shape>>& all() const { return types_; }

 private:
  std::vector<std::pair<std::string, Shape>> types_;
};

// Checks `value` against `shape`. Returns the first mismatch as "<path>: <reason>"
// ("(root)" for the value itself), or an empty string when the value fits. Path
// values are handed to `checkPath`, which throws to refuse one.
using PathCheck = std::function<void(const std::string& path, PathAccess access)>;
std::string checkShape(const Shape& shape, const Json& value, const TypeCatalogue& types, const PathCheck& checkPath = {});

// The shape as JSON ({"kind":"object","fields":[…]}), for `tessaron commands --json`.
Json shapeToJson(const Shape& shape);

}  // namespace tessaron::core
