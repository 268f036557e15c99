/*
 * Builds the benchmark's text corpus from installed documentation: Chinese manual pages of
 * sections 1–8, several HTML manuals in both languages, and the English manual pages of a fixed
 * package list. One Loader keeps a paragraph set across every source, so a paragraph kept once is
 * dropped wherever it recurs, and it adds documents, paragraphs and bytes to the Corpus. Sources
 * load in a fixed order and each file list is sorted, so the same installed files give the same
 * text. Loading fails unless both languages yielded a document.
 */
#include "bench/support/corpus.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unordered_set>

#include "bench/support/html_manual_reader.h"
#include "bench/support/man_page_reader.h"

namespace tessaron::bench {
namespace {

namespace stdfs = std::filesystem;

// Regular files directly in dir whose names end in suffix and are longer than it, sorted; a
// missing directory gives an empty list.
std::vector<std::string> filesIn(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Section numbers outside 0–8 fall back to the entry at index 0.
const char* manCollectionZh(int section) {
  static const char* names[] = {"命令", "用户命令", "系统调用", "库函数", "设备文件", "文件格式", "游戏", "杂项", "系统管理"};
  return names[section >= 0 && section <= 8 ? section : 0];
}
const char* manCollectionEn(int section) {
  static const char* names[] = {"commands", "commands", "syscalls", "library", "devices", "file-formats", "games", "overview", "admin"};
  return names[section >= 0 && section <= 8 ? section : 0];
}

// Translator credits and licence notes, which the Chinese manual pages carry as sections.
bool isBoilerplateHeading(const std::string& heading) {
  // A substring match, so a heading such as AUTHORS is caught as well.
  for (const char* word : {"COLOPHON", "COPYRIGHT", "AUTHOR", "中文版", "跋", "翻译", "版权", "作者", "REPORTING BUGS"})
    if (heading.find(word) != std::string::npos) return true;
  return false;
}

class Loader {
 public:
  explicit Loader(Corpus& corpus, std::size_t max) : corpus_(corpus), max_(max) {}

  void manPages(const std::vector<std::string>& files, const std::string& language) {
    std::size_t kept = 0;
    {
      for (const auto& file : files) {
        // The limit counts documents kept from this call's whole list; 0 means no limit.
        if (max_ && kept >= max_) return;
        CorpusDocument doc;
        // The stem drops only the .gz: for ls.1.gz the name is ls and atoi gives section 1; a
        // suffix after the digit, as in 3ssl, still parses as 3, and a stem without a dot counts
        // as section 1.
        const std::string base = stdfs::path(file).stem().string();  // "ls.1"
        const auto dot = base.rfind('.');
        doc.name = dot == std::string::npos ? base : base.substr(0, dot);
        const int section = dot == std::string::npos ? 1 : std::atoi(base.c_str() + dot + 1);
        doc.language = language;
        doc.collection = language == "zh" ? manCollectionZh(section) : manCollectionEn(section);
        if (readManPage(file, doc) && keep(std::move(doc))) ++kept;
      }
    }
  }

  void htmlManual(const std::string& dir, const std::string& suffix, const std::string& language, const std::string& collection) {
    std::size_t kept = 0;
    for (const auto& file : filesIn(dir, suffix)) {
      if (max_ && kept >= max_) return;
      CorpusDocument doc;
      doc.name = stdfs::path(file).filename().string();
      // Cut at the first dot, so index.zh-cn.html becomes index.
      doc.name = doc.name.substr(0, doc.name.find('.'));
      doc.language = language;
      doc.collection = collection;
      if (readHtmlManualPage(file, doc) && keep(std::move(doc))) ++kept;
    }
  }

 private:
  bool keep(CorpusDocument doc) {
    std::vector<CorpusSection> sections;
    for (auto& section : doc.sections) {
      if (isBoilerplateHeading(section.heading)) continue;
      std::vector<std::string> paragraphs;
      for (auto& p : section.paragraphs) {
        // seen_ spans all sources, so the first document read keeps a shared paragraph and later
        // ones drop it and count the drop.
        if (seen_.insert(p).second) paragraphs.push_back(std::move(p));
        else ++corpus_.duplicateParagraphsDropped;
      }
      if (paragraphs.empty()) continue;
      section.paragraphs = std::move(paragraphs);
      sections.push_back(std::move(section));
    }
    // A document left with no sections once boilerplate and duplicates are removed is discarded
    // and not counted.
    if (sections.empty()) return false;
    doc.sections = std::move(sections);
    for (const auto& s : doc.sections) {
      corpus_.paragraphs += s.paragraphs.size();
      for (const auto& p : s.paragraphs) corpus_.bytes += p.size();
    }
    (doc.language == "zh" ? corpus_.chineseDocuments : corpus_.englishDocuments) += 1;
    corpus_.documents.push_back(std::move(doc));
    return true;
  }

  Corpus& corpus_;
  std::size_t max_;
  std::unordered_set<std::string> seen_;
};

// The English manual pages (sections 1–8) that the named Debian packages install, as
// dpkg lists them: a fixed set, whatever else the machine has installed.
std::vector<std::string> packageManPages(const std::vector<std::string>& packages) {
  std::vector<std::string> files;
  for (const auto& package : packages) {
    // Both the plain and the :amd64 list names are tried; a list that does not exist reads as
    // empty.
    for (const std::string& list : std::vector<std::string>{"/var/lib/dpkg/info/" + package + ".list", "/var/lib/dpkg/info/" + package + ":amd64.list"}) {
      std::ifstream in(list);
      for (std::string line; std::getline(in, line);) {
        // Keeps compressed pages directly under man1 to man8: the prefix is 18 characters, so
        // index 18 is the section digit and 19 its slash; the length check keeps these and the
        // suffix comparison in range.
        if (line.rfind("/usr/share/man/man", 0) != 0 || line.size() < 22 || line[18] < '1' || line[18] > '8' || line[19] != '/' ||
            line.compare(line.size() - 3, 3, ".gz") != 0)
          continue;
        std::error_code ec;
        // symlink_status does not follow links, so links to other pages are left out rather than
        // bringing the same text twice.
        if (stdfs::is_regular_file(stdfs::symlink_status(line, ec))) files.push_back(line);
      }
    }
  }
  std::sort(files.begin(), files.end());
  // Removes a path listed by both list files or by two packages.
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

}  // namespace

Corpus loadCorpus(std::size_t maxDocumentsPerSource) {
  Corpus corpus;
  Loader load(corpus, maxDocumentsPerSource);
  std::vector<std::string> zhMan;
  // All eight sections go to one manPages call, so the limit covers them together.
  for (int s = 1; s <= 8; ++s)
    for (auto& f : filesIn("/usr/share/man/zh_CN/man" + std::to_string(s), ".gz")) zhMan.push_back(std::move(f));
  load.manPages(zhMan, "zh");
  load.htmlManual("/usr/share/gimp/2.0/help/zh_CN", ".html", "zh", "GIMP 手册");
  load.htmlManual("/usr/share/debian-reference", ".zh-cn.html", "zh", "Debian 参考手册");
  load.htmlManual("/usr/share/doc/debian/FAQ/zh-cn", ".zh-cn.html", "zh", "Debian 常见问题");
  load.htmlManual("/usr/share/doc/maint-guide-zh-cn/html", ".zh-cn.html", "zh", "新维护人员手册");
  load.htmlManual("/usr/share/gimp/2.0/help/en", ".html", "en", "GIMP manual");
  load.htmlManual("/usr/share/debian-reference", ".en.html", "en", "Debian reference");
  load.manPages(packageManPages({"manpages", "manpages-dev", "coreutils", "util-linux", "bash", "findutils", "grep", "sed",
                                  "tar", "gzip", "diffutils", "procps", "openssh-client", "git-man", "cmake-data",
                                  "sqlite3", "curl"}),
                 "en");
  if (corpus.chineseDocuments == 0 || corpus.englishDocuments == 0)
    throw std::runtime_error(
        "corpus missing: install the documentation packages listed in ./tessaron (manpages-zh, gimp-help-zh-cn, manpages, …)");
  return corpus;
}

}  // namespace tessaron::bench
