#pragma once
// Real text for synthetic libraries, from documentation that Debian packages install.
//
//   Chinese: manual pages of `manpages-zh` (/usr/share/man/zh_CN/man*/*.gz, Chinese prose
//            with English command names and options) and the HTML manuals of
//            `gimp-help-zh-cn`, `debian-reference-zh-cn`, `debian-faq-zh-cn` and
//            `maint-guide-zh-cn`;
//   English: the manual pages that a fixed list of packages installs (`manpages`,
//            `manpages-dev`, coreutils, util-linux, bash, git-man, openssh-client, … —
//            see corpus.cpp), found through dpkg's file lists, so the corpus does not
//            depend on what else a machine has installed; and the HTML manuals of
//            `gimp-help-en` and `debian-reference-en`.
// A manual page is split at its section headings, an HTML manual at h1–h4; a section
// (heading + paragraphs) is the unit the generator cuts pages from. Paragraphs that
// occur more than once across the corpus (licence notes, translator credits, "see also"
// boilerplate) are kept only at their first occurrence, so no text repeats.
#include <cstddef>
#include <string>
#include <vector>

namespace tessaron::bench {

struct CorpusSection {
  std::string heading;
  std::vector<std::string> paragraphs;
};

struct CorpusDocument {
  std::string name;         // manual page name ("ls") or HTML file stem
  std::string description;  // the NAME line of a manual page, the <title> of an HTML page
  std::string language;     // "zh" or "en"
  std::string collection;   // the tag of its source: "系统调用", "commands", "GIMP 手册", …
  std::vector<CorpusSection> sections;
};

struct Corpus {
  std::vector<CorpusDocument> documents;
  std::size_t chineseDocuments = 0;
  std::size_t englishDocuments = 0;
  std::size_t paragraphs = 0;
  std::size_t duplicateParagraphsDropped = 0;
  std::size_t bytes = 0;  // plain text kept
};

// Loads both languages. Throws std::runtime_error when either is missing (packages not
// installed). `maxDocumentsPerSource` 0 means all.
Corpus loadCorpus(std::size_t maxDocumentsPerSource = 0);

}  // namespace tessaron::bench
