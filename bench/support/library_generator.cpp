#include "bench/support/library_generator.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "app/core/clock.h"
#include "app/core/json.h"
#include "app/core/random.h"
#include "app/store/slugs.h"
#include "app/text/lower_case.h"
#include "app/text/trim.h"
#include "app/text/utf16.h"
#include "app/text/utf8.h"

namespace tessaron::bench {
namespace {

namespace stdfs = std::filesystem;

std::string readGzip(const std::string& path) {
  std::string cmd = "gzip -dc '" + path + "' 2>/dev/null";
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// Removes groff escapes from one line of running text.
std::string stripEscapes(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i + 1 >= line.size()) break;
    char e = line[++i];
    switch (e) {
      case 'f':  // font change: \fB, \f(CW, \f[...]
        if (i + 1 < line.size() && line[i + 1] == '(') i += 3;
        else if (i + 1 < line.size() && line[i + 1] == '[') i = line.find(']', i);
        else ++i;
        if (i == std::string::npos) return out;
        break;
      case '(':  // two-character glyph
        if (line.compare(i + 1, 2, "em") == 0 || line.compare(i + 1, 2, "en") == 0) out += "-";
        else if (line.compare(i + 1, 2, "bu") == 0) out += "*";
        else if (line.compare(i + 1, 2, "lq") == 0 || line.compare(i + 1, 2, "rq") == 0) out += "\"";
        i += 2;
        break;
      case '*':  // string
        if (i + 1 < line.size() && line[i + 1] == '(') i += 3;
        else if (i + 1 < line.size() && line[i + 1] == '[') i = line.find(']', i);
        else ++i;
        if (i == std::string::npos) return out;
        break;
      case 's':  // size change \s+1, \s0, \s-1
        ++i;
        if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
        break;
      case '-': out.push_back('-'); break;
      case 'e': out.push_back('\\'); break;
      case ' ': out.push_back(' '); break;
      case '&': case '|': case '^': case ',': case '/': case '%': break;
      case '"': return out;  // comment
      default: break;
    }
  }
  return out;
}

std::string unquote(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '"') out.push_back(c);
  return text::trimWellFormed(out);
}

std::string collapseSpaces(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

bool parseManPage(const std::string& source, CorpusDocument& doc) {
  std::string current;
  CorpusSection section;
  bool inName = false;
  bool noFill = false;
  auto flushParagraph = [&] {
    std::string p = collapseSpaces(text::trimWellFormed(current));
    if (!p.empty()) {
      if (inName && doc.description.empty()) doc.description = p;
      else section.paragraphs.push_back(p);
    }
    current.clear();
  };
  auto flushSection = [&] {
    flushParagraph();
    if (!section.heading.empty() && !section.paragraphs.empty()) doc.sections.push_back(section);
    section = CorpusSection{};
  };
  std::size_t pos = 0;
  while (pos < source.size()) {
    std::size_t end = source.find('\n', pos);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind(".so ", 0) == 0) return false;  // redirect to another page
    if (line.empty()) {
      if (!noFill) flushParagraph();
      else current += "\n";
      continue;
    }
    if (line[0] == '.' || line[0] == '\'') {
      std::string req = line.substr(1, line.find_first_of(" \t", 1) == std::string::npos ? std::string::npos : line.find_first_of(" \t", 1) - 1);
      std::string arg = line.size() > req.size() + 2 ? line.substr(req.size() + 2) : std::string();
      if (req == "SH") {
        flushSection();
        section.heading = unquote(stripEscapes(arg));
        inName = section.heading.find("NAME") != std::string::npos || section.heading.find("名称") != std::string::npos ||
                 section.heading.find("名字") != std::string::npos;
      } else if (req == "SS") {
        flushParagraph();
      } else if (req == "PP" || req == "P" || req == "LP" || req == "TP" || req == "IP" || req == "sp" || req == "br") {
        flushParagraph();
        if (req == "IP" && !arg.empty()) current += unquote(stripEscapes(arg)) + " ";
      } else if (req == "nf" || req == "EX") {
        flushParagraph();
        noFill = true;
      } else if (req == "fi" || req == "EE") {
        flushParagraph();
        noFill = false;
      } else if (req == "B" || req == "I" || req == "BR" || req == "IR" || req == "RB" || req == "RI" || req == "BI" ||
                 req == "IB" || req == "SM" || req == "SB") {
        std::string text = stripEscapes(arg);
        if (req.size() == 2 && req != "SM" && req != "SB") {
          // Alternating fonts: words are glued together without spaces.
          std::string glued;
          bool quoted = false;
          for (char ch : text) {
            if (ch == '"') quoted = !quoted;
            else if (ch == ' ' && !quoted) continue;
            else glued.push_back(ch);
          }
          text = glued;
        } else {
          text = unquote(text);
        }
        current += text + " ";
      }
      continue;
    }
    current += stripEscapes(line) + (noFill ? "\n" : " ");
  }
  flushSection();
  return !doc.sections.empty() && !doc.description.empty();
}

void loadLanguage(Corpus& corpus, const std::vector<std::string>& dirs, const std::string& language, std::size_t max) {
  std::vector<std::string> files;
  for (const auto& dir : dirs) {
    std::error_code ec;
    for (const auto& entry : stdfs::directory_iterator(dir, ec)) {
      if (entry.is_regular_file() && entry.path().extension() == ".gz") files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  std::size_t kept = 0;
  for (const auto& file : files) {
    if (max && kept >= max) break;
    CorpusDocument doc;
    std::string base = stdfs::path(file).stem().string();  // "ls.1"
    auto dot = base.rfind('.');
    doc.name = dot == std::string::npos ? base : base.substr(0, dot);
    doc.manSection = dot == std::string::npos ? 1 : std::atoi(base.c_str() + dot + 1);
    doc.language = language;
    if (!parseManPage(readGzip(file), doc)) continue;
    for (const auto& s : doc.sections)
      for (const auto& p : s.paragraphs) corpus.bytes += p.size();
    corpus.documents.push_back(std::move(doc));
    ++kept;
  }
  (language == "zh" ? corpus.chineseDocuments : corpus.englishDocuments) = kept;
}

const std::vector<std::string> kForward = {"related", "builds_on", "contrasts", "depends_on", "implements"};
const std::map<std::string, std::string> kInverse = {{"related", "related"},
                                                     {"builds_on", "extends"},
                                                     {"contrasts", "contrasted_by"},
                                                     {"depends_on", "required_by"},
                                                     {"implements", "implemented_as"}};
const std::vector<std::string> kTypes = {"concept",  "entity", "comparison",  "overview", "tutorial", "case-study", "analysis",
                                         "regulation", "news", "methodology", "opinion",  "note",     "quote"};

std::string sectionTagZh(int s) {
  static const char* names[] = {"命令", "用户命令", "系统调用", "库函数", "设备文件", "文件格式", "游戏", "杂项", "系统管理"};
  return names[s >= 0 && s <= 8 ? s : 0];
}
std::string sectionTagEn(int s) {
  static const char* names[] = {"commands", "commands", "syscalls", "library", "devices", "file-formats", "games", "overview", "admin"};
  return names[s >= 0 && s <= 8 ? s : 0];
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string dump(const Json& j) { return j.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace); }

}  // namespace

Corpus loadCorpus(std::size_t maxDocumentsPerLanguage) {
  Corpus corpus;
  std::vector<std::string> zh;
  for (int s = 1; s <= 8; ++s) zh.push_back("/usr/share/man/zh_CN/man" + std::to_string(s));
  loadLanguage(corpus, zh, "zh", maxDocumentsPerLanguage);
  loadLanguage(corpus, {"/usr/share/man/man2", "/usr/share/man/man3", "/usr/share/man/man4", "/usr/share/man/man5", "/usr/share/man/man7"},
               "en", maxDocumentsPerLanguage);
  if (corpus.chineseDocuments == 0 || corpus.englishDocuments == 0)
    throw std::runtime_error("corpus missing: install manpages-zh, manpages and manpages-dev");
  return corpus;
}

GeneratedLibrary generateLibrary(const std::string& libraryPath, const GeneratorOptions& options, const Corpus& corpus) {
  GeneratedLibrary result;
  result.path = libraryPath;
  stdfs::create_directories(libraryPath);
  stdfs::remove_all(libraryPath + "/pages");
  stdfs::remove_all(libraryPath + "/trash");
  stdfs::create_directories(libraryPath + "/pages");
  stdfs::create_directories(libraryPath + "/trash");

  std::mt19937_64 rng(options.seed);
  core::SeededRandom ids(options.seed ^ 0x9E3779B97F4A7C15ULL);
  auto uniform = [&](std::size_t n) { return static_cast<std::size_t>(rng() % (n ? n : 1)); };
  auto chance = [&](double p) { return static_cast<double>(rng() % 1000000) / 1e6 < p; };

  // Groups: per language and manual section a root, below it topic groups, some nested.
  const std::int64_t twoYears = 730LL * 86400000LL;
  Json groups = Json::array();
  std::vector<std::string> groupIds;
  std::vector<int> groupDepth;
  auto addGroup = [&](const std::string& name, const Json& parent, int depth) {
    Json g;
    g["id"] = ids.uuidV4();
    g["name"] = name;
    g["parentId"] = parent;
    int order = 0;
    for (const auto& other : groups) order += other["parentId"] == parent ? 1 : 0;
    g["order"] = order;
    const std::string t = core::formatIsoUtc(options.nowMs - twoYears + static_cast<std::int64_t>(uniform(1000)) * 86400000LL / 2);
    g["createdAt"] = t;
    g["updatedAt"] = t;
    groups.push_back(g);
    groupIds.push_back(g["id"].get<std::string>());
    groupDepth.push_back(depth);
    return groupIds.back();
  };
  addGroup("模板", nullptr, 0);
  addGroup("日记", nullptr, 0);
  const std::size_t wantedGroups =
      options.groupCount > 0 ? std::max<std::size_t>(options.groupCount, 3) : std::clamp<std::size_t>(options.pageCount / 50, 8, 400);
  while (groupIds.size() < wantedGroups) {
    const std::size_t pick = uniform(groupIds.size());
    if (groupIds.size() < 10 || groupDepth[pick] >= 3 || pick < 2) {
      const auto& doc = corpus.documents[uniform(corpus.documents.size())];
      addGroup(doc.language == "zh" ? sectionTagZh(doc.manSection) + "笔记" : "Notes on " + sectionTagEn(doc.manSection), nullptr, 0);
    } else {
      const auto& doc = corpus.documents[uniform(corpus.documents.size())];
      addGroup(doc.name, groupIds[pick], groupDepth[pick] + 1);
    }
  }
  result.groups = groupIds.size();

  // Pages: walk the sections of the corpus in a shuffled order; later rounds combine a
  // section with a paragraph of another document of the same language.
  std::vector<std::pair<std::size_t, std::size_t>> sections;
  for (std::size_t d = 0; d < corpus.documents.size(); ++d)
    for (std::size_t s = 0; s < corpus.documents[d].sections.size(); ++s) sections.emplace_back(d, s);
  std::shuffle(sections.begin(), sections.end(), rng);

  std::vector<Json> records;
  records.reserve(options.pageCount);
  std::unordered_map<std::string, int> slugUse;
  std::unordered_set<std::string> takenSlugs;
  for (std::size_t i = 0; i < options.pageCount; ++i) {
    const auto [d, s] = sections[i % sections.size()];
    const std::size_t round = i / sections.size();
    const CorpusDocument& doc = corpus.documents[d];
    const CorpusSection& sec = doc.sections[s];
    std::string title;
    if (s == 0 || sec.heading.empty()) title = doc.description;
    else title = doc.name + " " + sec.heading;
    if (round > 0) title += doc.language == "zh" ? "（续 " + std::to_string(round + 1) + "）" : " (part " + std::to_string(round + 1) + ")";
    std::vector<std::string> paragraphs = sec.paragraphs;
    if (round > 0) {
      const auto& other = corpus.documents[uniform(corpus.documents.size())];
      const auto& os = other.sections[uniform(other.sections.size())];
      paragraphs.push_back(os.paragraphs[uniform(os.paragraphs.size())]);
    }
    if (paragraphs.size() > 12) paragraphs.resize(12);

    Json ops = Json::array();
    ops.push_back({{"insert", sec.heading.empty() ? doc.name : sec.heading}});
    ops.push_back({{"insert", "\n"}, {"attributes", {{"header", 2}}}});
    std::string text = sec.heading.empty() ? doc.name : sec.heading;
    std::string bodyText;
    for (const auto& p : paragraphs) bodyText += p + "\n";
    ops.push_back({{"insert", bodyText}});
    text += "\n" + bodyText;
    while (!text.empty() && text.back() == '\n') text.pop_back();

    std::string base = store::slugFromTitle(title);
    std::string slug = base;
    for (int n = slugUse[base] + 1; takenSlugs.count(slug); ++n) {
      slug = base + "-" + std::to_string(n + 1);
      slugUse[base] = n;
    }
    takenSlugs.insert(slug);

    Json types = Json::array();
    types.push_back(kTypes[uniform(kTypes.size())]);
    if (chance(0.3)) types.push_back(kTypes[uniform(kTypes.size())]);
    Json tags = Json::array();
    tags.push_back(doc.language == "zh" ? sectionTagZh(doc.manSection) : sectionTagEn(doc.manSection));
    tags.push_back(doc.name);
    if (chance(0.5)) tags.push_back(doc.language == "zh" ? "man手册" : "manual");

    const std::int64_t created = options.nowMs - static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(twoYears));
    const std::int64_t updated = created + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(options.nowMs - created + 1));
    Json rec;
    rec["schemaVersion"] = 2;
    rec["id"] = ids.uuidV4();
    rec["slug"] = slug;
    rec["title"] = title;
    rec["pageTypes"] = types;
    rec["content"] = {{"delta", {{"ops", ops}}}, {"text", text}};
    if (chance(0.4)) rec["summary"] = text::utf16Prefix(paragraphs.front(), 160);
    rec["tags"] = tags;
    rec["related"] = Json::array();
    rec["mergedFrom"] = Json::array();
    rec["mergedInto"] = Json::array();
    rec["outgoingRelations"] = Json::array();
    rec["unresolvedRelations"] = Json::array();
    rec["groupId"] = chance(options.groupedShare) ? Json(groupIds[2 + uniform(groupIds.size() - 2)]) : Json(nullptr);
    rec["createdAt"] = core::formatIsoUtc(created);
    rec["updatedAt"] = core::formatIsoUtc(updated);
    rec["version"] = 1 + static_cast<int>(uniform(5));
    records.push_back(std::move(rec));
  }
  // A handful of template pages in the template group.
  for (std::size_t i = 0; i < records.size() && i < 5; ++i) records[i * 7 % records.size()]["groupId"] = groupIds[0];

  // Relations: 0–3 forward relations per page, towards pages of the same manual page
  // name when possible (shared tags), otherwise random ones; each gets its inverse twin.
  std::unordered_map<std::string, std::vector<std::size_t>> byTag;
  for (std::size_t i = 0; i < records.size(); ++i) byTag[records[i]["tags"][1].get<std::string>()].push_back(i);
  auto relation = [&](const Json& target, const std::string& type, double confidence) {
    Json r;
    r["id"] = ids.uuidV4();
    r["targetId"] = target["id"];
    r["targetSlug"] = target["slug"];
    r["targetTitle"] = target["title"];
    r["relationType"] = type;
    r["confidence"] = confidence;
    r["reason"] = "共享主题 " + target["tags"][1].get<std::string>();
    r["status"] = confidence >= 0.55 ? "auto" : "pending";
    r["createdAt"] = target["updatedAt"];
    r["source"] = "llm";
    return r;
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::size_t count = uniform(4);
    for (std::size_t k = 0; k < count; ++k) {
      const auto& siblings = byTag[records[i]["tags"][1].get<std::string>()];
      std::size_t j = siblings.size() > 1 && chance(0.6) ? siblings[uniform(siblings.size())] : uniform(records.size());
      if (j == i) continue;
      const std::string type = kForward[uniform(kForward.size())];
      const double confidence = 0.3 + static_cast<double>(uniform(70)) / 100.0;
      records[i]["outgoingRelations"].push_back(relation(records[j], type, confidence));
      records[j]["outgoingRelations"].push_back(relation(records[i], kInverse.at(type), confidence * 0.9));
      result.relations += 2;
    }
    if (chance(0.05)) {
      Json u;
      u["relationId"] = ids.uuidV4();
      u["attemptedSlug"] = "missing-topic-" + std::to_string(uniform(500));
      u["attemptedTitle"] = u["attemptedSlug"];
      u["source"] = "llm";
      u["relationType"] = "related";
      u["confidence"] = 0.6;
      u["capturedAt"] = records[i]["updatedAt"];
      records[i]["unresolvedRelations"].push_back(u);
    }
  }

  // Trash: a share of the pages; every third of them was absorbed by a merge.
  std::vector<bool> trashed(records.size(), false);
  const std::size_t trashCount = static_cast<std::size_t>(static_cast<double>(records.size()) * options.trashShare);
  std::string oldest;
  for (std::size_t k = 0; k < trashCount; ++k) {
    const std::size_t i = 10 + uniform(records.size() > 10 ? records.size() - 10 : 1);
    if (i >= records.size() || trashed[i]) continue;
    trashed[i] = true;
    const std::string deletedAt = core::formatIsoUtc(options.nowMs - static_cast<std::int64_t>(uniform(29)) * 86400000LL);
    records[i]["deletedAt"] = deletedAt;
    if (oldest.empty() || deletedAt < oldest) oldest = deletedAt;
    if (k % 3 == 0) {
      std::size_t t = uniform(records.size());
      if (trashed[t]) continue;
      Json& target = records[t];
      Json& source = records[i];
      const std::string mergeId = ids.uuidV4();
      Json keyPoints = Json::array();
      keyPoints.push_back(text::utf16Prefix(source["content"]["text"].get<std::string>(), 100));
      target["mergedFrom"].push_back({{"relationId", mergeId},
                                      {"sourceId", source["id"]},
                                      {"sourceSlug", source["slug"]},
                                      {"sourceTitle", source["title"]},
                                      {"mergedAt", deletedAt},
                                      {"keyPoints", keyPoints}});
      source["mergedInto"].push_back({{"relationId", mergeId},
                                      {"sourceId", target["id"]},
                                      {"sourceSlug", target["slug"]},
                                      {"sourceTitle", target["title"]},
                                      {"mergedAt", deletedAt}});
      ++result.merges;
    }
  }

  std::size_t live = 0;
  std::size_t inTrash = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string id = records[i]["id"].get<std::string>();
    const std::string text = dump(records[i]);
    result.bytes += text.size();
    if (trashed[i]) {
      writeFile(libraryPath + "/trash/" + id + ".json", text);
      result.trashIds.push_back(id);
      ++inTrash;
    } else {
      writeFile(libraryPath + "/pages/" + id + ".json", text);
      result.liveIds.push_back(id);
      result.liveSlugs.push_back(records[i]["slug"].get<std::string>());
      result.liveTitles.push_back(records[i]["title"].get<std::string>());
      ++live;
    }
  }
  writeFile(libraryPath + "/groups.json", dump(Json{{"schemaVersion", 1}, {"groups", groups}}));
  writeFile(libraryPath + "/tombstones.json", dump(Json{{"schemaVersion", 1}, {"tombstones", Json::array()}}));
  Json manifest;
  manifest["schemaVersion"] = 2;
  manifest["libraryId"] = ids.uuidV4();
  manifest["userId"] = "";
  manifest["createdAt"] = core::formatIsoUtc(options.nowMs - twoYears);
  manifest["updatedAt"] = core::formatIsoUtc(options.nowMs);
  manifest["pageCount"] = live;
  manifest["trashCount"] = inTrash;
  manifest["groupCount"] = groupIds.size();
  manifest["relationCount"] = result.merges * 2;
  if (!oldest.empty()) manifest["trashOldestAt"] = oldest;
  writeFile(libraryPath + "/manifest.json", dump(manifest));
  return result;
}

std::vector<std::string> sampleQueries(const Corpus& corpus, std::size_t count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto uniform = [&](std::size_t n) { return static_cast<std::size_t>(rng() % (n ? n : 1)); };
  std::vector<std::size_t> zh;
  std::vector<std::size_t> en;
  for (std::size_t i = 0; i < corpus.documents.size(); ++i) (corpus.documents[i].language == "zh" ? zh : en).push_back(i);
  auto isHan = [](char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); };
  auto pickTerm = [&](bool chinese) -> std::string {
    for (int attempt = 0; attempt < 50; ++attempt) {
      const auto& doc = corpus.documents[chinese ? zh[uniform(zh.size())] : en[uniform(en.size())]];
      const auto& sec = doc.sections[uniform(doc.sections.size())];
      const std::u32string p = text::decodeUtf8(sec.paragraphs[uniform(sec.paragraphs.size())]);
      if (p.empty()) continue;
      std::size_t at = uniform(p.size());
      if (chinese) {
        while (at < p.size() && !isHan(p[at])) ++at;
        std::size_t len = 2 + uniform(3);
        std::size_t end = at;
        while (end < p.size() && end - at < len && isHan(p[end])) ++end;
        if (end - at >= 2) return text::encodeUtf8(p.substr(at, end - at));
      } else {
        while (at > 0 && std::isalpha(static_cast<int>(p[at - 1] < 128 ? p[at - 1] : 0))) --at;
        while (at < p.size() && !(p[at] < 128 && std::isalpha(static_cast<int>(p[at])))) ++at;
        std::size_t end = at;
        while (end < p.size() && p[end] < 128 && std::isalpha(static_cast<int>(p[end]))) ++end;
        if (end - at >= 3) return text::encodeUtf8(text::toLowerFull(p.substr(at, end - at)));
      }
    }
    return chinese ? "文件" : "file";
  };
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    const bool chinese = i % 2 == 0;
    const std::size_t terms = 1 + uniform(3);
    std::string q;
    for (std::size_t t = 0; t < terms; ++t) q += (t ? " " : "") + pickTerm(chinese);
    out.push_back(q);
  }
  return out;
}

}  // namespace tessaron::bench
