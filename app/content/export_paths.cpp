// Path planning for the whole-library Markdown export (declared in markdown_export.h).
#include <algorithm>
#include <map>
#include <set>

#include "app/content/collation.h"
#include "app/content/markdown_export.h"
#include "app/text/lower_case.h"

namespace tessaron::content {

namespace {

std::string stringField(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return (it != obj.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// Hands out names unique per folder, ignoring case: "name", then "name-2", "name-3"…
class NameAllocator {
 public:
  std::string take(const std::string& folder, const std::string& name) {
    std::set<std::string>& used = used_[folder];
    std::string candidate = name;
    for (int n = 2; used.count(text::toLowerIcu(candidate)) != 0; ++n) candidate = name + "-" + std::to_string(n);
    used.insert(text::toLowerIcu(candidate));
    return candidate;
  }

 private:
  std::map<std::string, std::set<std::string>> used_;
};

struct Group {
  std::string id;
  std::string name;
  std::string parentId;
};

}  // namespace

std::vector<PlannedExport> planMarkdownExportPaths(const Json& pages, const Json& groups) {
  std::vector<Group> list;
  std::map<std::string, std::size_t> byId;
  if (groups.is_array()) {
    for (const Json& g : groups) {
      Group group{stringField(g, "id"), stringField(g, "name"), stringField(g, "parentId")};
      if (group.id.empty() || byId.count(group.id) != 0) continue;
      byId[group.id] = list.size();
      list.push_back(std::move(group));
    }
  }

  // Each group's ancestor chain, from itself up to the first group whose parent is
  // missing, unknown or already on the chain (a loop): that one sits at the root.
  std::vector<std::vector<std::size_t>> chains(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::vector<std::size_t>& chain = chains[i];
    std::set<std::size_t> onChain;
    std::size_t cur = i;
    while (true) {
      chain.push_back(cur);
      onChain.insert(cur);
      auto parent = byId.find(list[cur].parentId);
      if (list[cur].parentId.empty() || parent == byId.end() || onChain.count(parent->second) != 0) break;
      cur = parent->second;
    }
  }

  // Folder names are handed out level by level, in list order within a level, so an
  // earlier group keeps the plain name among its siblings.
  NameAllocator folderNames;
  std::map<std::pair<std::size_t, std::string>, std::string> assigned;  // (group, parent path) → path
  auto pathFor = [&](std::size_t g) {
    std::string path;
    const auto& chain = chains[g];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      auto key = std::make_pair(*it, path);
      auto found = assigned.find(key);
      if (found == assigned.end()) {
        const std::string name = folderNames.take(text::toLowerIcu(path), safeFileName(list[*it].name));
        found = assigned.emplace(key, path.empty() ? name : path + "/" + name).first;
      }
      path = found->second;
    }
    return path;
  };
  std::size_t maxDepth = 0;
  for (const auto& c : chains) maxDepth = std::max(maxDepth, c.size());
  std::vector<std::string> folderOf(list.size());
  for (std::size_t depth = 1; depth <= maxDepth; ++depth) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (chains[i].size() == depth) folderOf[i] = pathFor(i);
    }
  }

  std::vector<std::size_t> order;
  std::vector<std::string> titles;
  if (pages.is_array()) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      order.push_back(i);
      titles.push_back(stringField(pages[i], "title"));
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return compareChinese(titles[a], titles[b]) < 0; });

  NameAllocator fileNames;
  std::vector<PlannedExport> planned;
  for (std::size_t i : order) {
    std::string folder;
    auto g = byId.find(stringField(pages[i], "groupId"));
    if (g != byId.end()) folder = folderOf[g->second];
    const std::string name = fileNames.take(text::toLowerIcu(folder), safeFileName(titles[i]));
    planned.push_back(PlannedExport{i, folder.empty() ? name + ".md" : folder + "/" + name + ".md"});
  }
  return planned;
}

}  // namespace tessaron::content
