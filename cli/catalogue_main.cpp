// tessaron-catalogue — prints the command catalogue without the embedded interface, so
// the build can generate the interface's typed command map before building it.
//   tessaron-catalogue --typescript            the TypeScript module on stdout
//   tessaron-catalogue --json                  the catalogue as JSON on stdout
//   tessaron-catalogue --write FILE            writes the module when it differs
//   tessaron-catalogue --check FILE            exit 1 (with a hint) when FILE is stale
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/api/build_command_table.h"
#include "app/api/catalogue.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "--typescript";
  const auto table = tessaron::api::buildCommandTable();
  if (mode == "--json") {
    std::cout << tessaron::api::catalogueJson(table).dump(2) << "\n";
    return 0;
  }
  const std::string ts = tessaron::api::catalogueTypeScript(table);
  if (mode == "--typescript") {
    std::cout << ts;
    return 0;
  }
  if ((mode == "--write" || mode == "--check") && argc > 2) {
    const std::string file = argv[2];
    if (readFile(file) == ts) return 0;
    if (mode == "--check") {
      std::cerr << file << " does not match the command declarations; regenerate it with `./tessaron build` "
                << "(or tessaron-catalogue --write " << file << ")\n";
      return 1;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << ts;
    if (!out) {
      std::cerr << "cannot write " << file << "\n";
      return 1;
    }
    return 0;
  }
  std::cerr << "usage: tessaron-catalogue [--typescript | --json | --write FILE | --check FILE]\n";
  return 2;
}
