#include "app/api/catalogue.h"

#include <sstream>

namespace tessaron::api {

using core::Shape;

namespace {

bool isIdentifier(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) return false;
  return true;
}

std::string quoted(const std::string& s) { return Json(s).dump(); }

std::string propertyName(const std::string& s) { return isIdentifier(s) ? s : quoted(s); }

// A summary inside a /** */ comment: a "*/" in it would end the comment early.
std::string commentText(std::string s) {
  for (std::size_t at = s.find("*/"); at != std::string::npos; at = s.find("*/", at)) s.replace(at, 2, "* /");
  return s;
}

std::string indentOf(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

// TypeScript for a shape; `depth` is the indentation of the line it starts on.
std::string typeScript(const Shape& shape, int depth) {
  const Shape::Node& n = shape.node();
  switch (n.kind) {
    case Shape::Kind::Any: return "unknown";
    case Shape::Kind::Null: return "null";
    case Shape::Kind::Boolean: return "boolean";
    case Shape::Kind::Integer:
    case Shape::Kind::Number: return "number";
    case Shape::Kind::String:
    case Shape::Kind::Path: return "string";
    case Shape::Kind::Literal: return quoted(n.text);
    case Shape::Kind::Array: {
      const std::string item = typeScript(n.items.front(), depth);
      const Shape::Kind k = n.items.front().kind();
      return k == Shape::Kind::Union ? "(" + item + ")[]" : item + "[]";
    }
    case Shape::Kind::Record: return "Record<string, " + typeScript(n.items.front(), depth) + ">";
    case Shape::Kind::Object: {
      if (n.fields.empty() && !n.open) return "Record<string, never>";
      std::string out = "{\n";
      for (const auto& f : n.fields)
        out += indentOf(depth + 1) + propertyName(f.name) + (f.optional ? "?: " : ": ") + typeScript(f.shape, depth + 1) + ";\n";
      if (n.open) out += indentOf(depth + 1) + "[field: string]: unknown;\n";
      return out + indentOf(depth) + "}";
    }
    case Shape::Kind::Union: {
      std::string out;
      for (const auto& alt : n.items) out += (out.empty() ? "" : " | ") + typeScript(alt, depth);
      return out;
    }
    case Shape::Kind::Named: return n.text;
  }
  return "unknown";
}

}  // namespace

Json catalogueJson(const core::CommandTable& table) {
  Json commands = Json::array();
  for (const auto& name : table.names()) {
    const core::CommandSpec* s = table.spec(name);
    commands.push_back({{"name", s->name}, {"summary", s->summary}, {"args", core::shapeToJson(s->args)},
                        {"result", core::shapeToJson(s->result)}});
  }
  Json types = Json::object();
  for (const auto& [name, shape] : table.types().all()) types[name] = core::shapeToJson(shape);
  Json events = Json::array();
  for (const auto& e : table.events())
    events.push_back({{"name", e.name}, {"summary", e.summary}, {"payload", core::shapeToJson(e.payload)}});
  return {{"commands", commands}, {"types", types}, {"events", events}};
}

std::string catalogueTypeScript(const core::CommandTable& table) {
  std::ostringstream out;
  out << "// Generated from the command declarations of the core by `tessaron-catalogue`.\n"
         "// Do not edit: change the declaration and rebuild (a test fails when this file is stale).\n\n";
  for (const auto& [name, shape] : table.types().all()) {
    if (shape.kind() == Shape::Kind::Object)
      out << "export interface " << name << " " << typeScript(shape, 0) << "\n\n";
    else
      out << "export type " << name << " = " << typeScript(shape, 0) << ";\n\n";
  }
  out << "export interface Commands {\n";
  for (const auto& name : table.names()) {
    const core::CommandSpec* s = table.spec(name);
    out << "  /** " << commentText(s->summary) << " */\n";
    out << "  " << quoted(name) << ": {\n";
    out << "    args: " << typeScript(s->args, 2) << ";\n";
    out << "    result: " << typeScript(s->result, 2) << ";\n";
    out << "  };\n";
  }
  out << "}\n\n";
  out << "export interface Events {\n";
  for (const auto& e : table.events()) {
    out << "  /** " << commentText(e.summary) << " */\n";
    out << "  " << quoted(e.name) << ": " << typeScript(e.payload, 1) << ";\n";
  }
  out << "}\n\n";
  out << "export const EVENT_NAMES = [";
  bool first = true;
  for (const auto& e : table.events()) {
    out << (first ? "" : ", ") << quoted(e.name);
    first = false;
  }
  out << "] as const;\n";
  return out.str();
}

}  // namespace tessaron::api
