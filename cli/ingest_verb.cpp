/*
 * Implements the ingest verb: reads material from a file or standard input, checks the title and
 * the UTF-8 encoding, then runs the ingest pipeline as the signed-in account. Plain text is turned
 * into paragraph HTML by materialHtml, and looksLikeHtml decides whether that is needed. Hooks
 * stream stage names to standard error and answer the model's merge question from --merge. Results
 * and errors go through failed and usage, which pick between JSON on standard output and text on
 * standard error.
 */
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
#include "app/text/utf8.h"
#include "cli/account_verbs.h"

namespace tessaron::cli {

namespace {

bool looksLikeHtml(const std::string& path, const std::string& text) {
  std::string ext = std::filesystem::path(path).extension().string();
  // ASCII lower-casing, so ".HTML" and ".Htm" match as well.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (ext == ".html" || ext == ".htm") return true;
  // Content sniffing applies only to standard input; a named file with another extension is
  // treated as text.
  if (path != "-") return false;
  // The first 256 bytes, trimmed, decide: "  <p>hi" counts as HTML, "hi <b>" does not.
  const std::string start = text::trim(text.substr(0, 256));
  return !start.empty() && start.front() == '<';
}

}  // namespace

// Text becomes one paragraph per non-blank line, trimmed and escaped; "a\n\n b " gives
// "<p>a</p><p>b</p>".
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

namespace {

int failed(const IngestVerbOptions& options, std::ostream& out, std::ostream& err, int code, const Json& error,
           const std::string& text) {
  // With --json the error object goes to standard output; otherwise a prefixed line goes to
  // standard error.
  if (options.json) out << Json{{"ok", false}, {"error", error}}.dump(2) << "\n";
  else err << "tessaron ingest: " << text << "\n";
  return code;
}

int usage(const IngestVerbOptions& options, std::ostream& out, std::ostream& err, const std::string& text) {
  // Usage errors always exit with code 2 and carry the name ValidationError.
  return failed(options, out, err, 2, Json{{"name", "ValidationError"}, {"message", text}}, text);
}

}  // namespace

int runIngestVerb(const api::RuntimeOptions& runtimeOptions, const IngestVerbOptions& options, std::istream& in,
                  std::ostream& out, std::ostream& err) {
  std::string material;
  if (options.source == "-") {
    std::stringstream buffer;
    buffer << in.rdbuf();
    material = buffer.str();
  } else {
    std::error_code ec;
    // A missing path, or a path that is not a regular file (for example a directory), is a usage
    // error, not a failure.
    if (!std::filesystem::is_regular_file(options.source, ec)) return usage(options, out, err, "无法读取 " + options.source);
    std::ifstream file(options.source, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    // A read that fails after the open also counts as unreadable input.
    if (!file) return usage(options, out, err, "无法读取 " + options.source);
    material = buffer.str();
  }
  std::string title = options.title;
  // Only a file gives a default title (its stem, so "notes.txt" gives "notes"); standard input
  // needs --title.
  if (title.empty() && options.source != "-") title = std::filesystem::path(options.source).stem().string();
  if (text::isBlank(title)) return usage(options, out, err, "标题不能为空（用 --title 给出）");
  // Input is checked before any Runtime is created, so bad input never touches the library.
  if (!text::isWellFormedUtf8(material)) return usage(options, out, err, "内容不是 UTF-8 文本");

  try {
    api::Runtime runtime(runtimeOptions);
    // With an explicit library there is no sign-in, and the state is taken as ready.
    const std::string state = runtimeOptions.library ? "ready" : restoreSession(runtime);
    if (state != "ready" && state != "restore")
      return failed(options, out, err, 1, Json{{"name", "AuthError"}, {"message", "未登录"}},
                    "未登录：请先运行 tessaron login");

    llm::IngestInput input;
    input.title = title;
    input.html = materialHtml(material, looksLikeHtml(options.source, material));
    input.delta = content::htmlToDelta(input.html);
    llm::IngestHooks hooks;
    // std::endl flushes, so each stage shows while the pipeline is still running.
    hooks.onStage = [&err](const std::string& stage) { err << "[ingest] " << stage << std::endl; };
    hooks.askMerge = [&](const llm::MergeQuestion& q) {
      err << "[ingest] 模型建议合并进《" << q.targetTitle << "》" << (q.reason.empty() ? "" : "：" + q.reason) << std::endl;
      // Only --merge follows the model's proposal; otherwise a separate page is created and the
      // verb still exits 0.
      if (options.merge) return llm::MergeAnswer::Merge;
      err << "[ingest] 单独建页（加 --merge 则合并进去）" << std::endl;
      return llm::MergeAnswer::Create;
    };
    const llm::IngestResult result = llm::ingestMaterial(runtime.context(), input, hooks);
    if (options.json) {
      out << Json{{"ok", true},       {"outcome", result.outcome},   {"slug", result.openSlug},
                  {"page", result.page}, {"decision", result.decision}, {"relations", result.relations}}
                 .dump(2)
          << "\n";
    } else {
      // Text mode prints only the slug, so a script can capture it directly.
      out << result.openSlug << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    // Any exception is exit 1, with the core error envelope in JSON and a display message with a
    // fallback in text.
    return failed(options, out, err, 1, core::errorEnvelope(e), llm::displayMessage(e, "LLM 调用失败"));
  }
}

}  // namespace tessaron::cli
