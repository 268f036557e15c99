#include "cli/ingest_verb.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/content/escape.h"
#include "app/content/html_to_delta.h"
#include "app/core/command_error.h"
#include "app/llm/ingest_pipeline.h"
#include "app/llm/llm_errors.h"
#include "app/text/trim.h"

namespace tessaron::cli {

namespace {

bool looksLikeHtml(const std::string& path, const std::string& text) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (ext == ".html" || ext == ".htm") return true;
  if (path != "-") return false;
  const std::string start = text::trim(text.substr(0, 256));
  return !start.empty() && start.front() == '<';
}

}  // namespace

std::string materialHtml(const std::string& text, bool isHtml) {
  if (isHtml) return text;
  std::string html;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string trimmed = text::trim(line);
    if (!trimmed.empty()) html += "<p>" + content::escapeHtml(trimmed) + "</p>";
  }
  return html;
}

int runIngestVerb(api::Runtime& runtime, const IngestVerbOptions& options, std::istream& in, std::ostream& out,
                  std::ostream& err) {
  std::string material;
  if (options.source == "-") {
    std::stringstream buffer;
    buffer << in.rdbuf();
    material = buffer.str();
  } else {
    std::ifstream file(options.source, std::ios::binary);
    if (!file) {
      err << "tessaron ingest: cannot read " << options.source << "\n";
      return 2;
    }
    std::stringstream buffer;
    buffer << file.rdbuf();
    material = buffer.str();
  }
  std::string title = options.title;
  if (title.empty() && options.source != "-") title = std::filesystem::path(options.source).stem().string();
  if (text::isBlank(title)) {
    err << "tessaron ingest: 标题不能为空 (give --title)\n";
    return 2;
  }

  llm::IngestInput input;
  input.title = title;
  input.html = materialHtml(material, looksLikeHtml(options.source, material));
  input.delta = content::htmlToDelta(input.html);
  llm::IngestHooks hooks;
  hooks.onStage = [&err](const std::string& stage) { err << "[ingest] " << stage << std::endl; };
  hooks.askMerge = [&](const llm::MergeQuestion& q) {
    err << "[ingest] the model suggests merging into 《" << q.targetTitle << "》"
        << (q.reason.empty() ? "" : ": " + q.reason) << "\n";
    if (options.merge) return llm::MergeAnswer::Merge;
    err << "[ingest] creating a page of its own (--merge merges it)\n";
    return llm::MergeAnswer::Create;
  };
  try {
    const llm::IngestResult result = llm::ingestMaterial(runtime.context(), input, hooks);
    if (options.json) {
      out << Json{{"outcome", result.outcome}, {"openSlug", result.openSlug}, {"page", result.page},
                  {"decision", result.decision}}
                 .dump(2)
          << "\n";
    } else {
      out << result.openSlug << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    err << "tessaron ingest: " << llm::displayMessage(e, "LLM 调用失败") << "\n";
    return 1;
  }
}

}  // namespace tessaron::cli
