/*
 * Implements the Dialogs interface from a JSON queue file instead of native windows. Each dialog
 * kind calls next, which appends the question to the log file, takes the first queued answer and
 * writes the rest back. Each kind then reads the answer in its own way, treating a missing or
 * ill-typed answer as a cancel.
 */
#include "cli/answer_file_dialogs.h"

#include <fstream>
#include <sstream>

namespace tessaron::cli {

Json AnswerFileDialogs::next(const Json& asked) {
  // The mutex makes each log, read and rewrite one step, so two dialogs asked together never take
  // the same answer.
  std::lock_guard lock(mutex_);
  {
    std::ofstream log(path_ + ".log", std::ios::app);
    log << asked.dump() << "\n";
  }
  std::ifstream in(path_);
  std::stringstream text;
  text << in.rdbuf();
  // Parsed without exceptions; an unreadable or non-array file counts as an empty queue and
  // answers null.
  Json queue = Json::parse(text.str(), nullptr, false);
  if (!queue.is_array() || queue.empty()) return Json(nullptr);
  Json answer = queue.front();
  queue.erase(queue.begin());
  // Rewrites the queue without the answer just taken, so the next dialog gets the next element.
  std::ofstream(path_, std::ios::trunc) << queue.dump();
  return answer;
}

std::optional<std::vector<std::string>> AnswerFileDialogs::pick(const fs::PickOptions& options) {
  const Json answer = next(Json{{"kind", "pick"}, {"title", options.title}, {"directory", options.directory}});
  // A single string is a one-path pick. In an array, non-string elements are skipped. Any other
  // value cancels.
  if (answer.is_string()) return std::vector<std::string>{answer.get<std::string>()};
  if (!answer.is_array()) return std::nullopt;
  std::vector<std::string> paths;
  for (const auto& p : answer)
    if (p.is_string()) paths.push_back(p.get<std::string>());
  return paths;
}

std::optional<std::string> AnswerFileDialogs::save(const std::string& title, const std::string& defaultPath,
                                                   const std::vector<fs::FileFilter>&) {
  const Json answer = next(Json{{"kind", "save"}, {"title", title}, {"defaultPath", defaultPath}});
  if (!answer.is_string()) return std::nullopt;
  return answer.get<std::string>();
}

std::string AnswerFileDialogs::message(const std::string& text, const std::string& title, const std::string&,
                                       const std::vector<std::string>& buttons) {
  const Json answer = next(Json{{"kind", "message"}, {"title", title}, {"text", text}});
  if (answer.is_string()) return answer.get<std::string>();
  // With no string answer, a message falls back to its first button, or "OK" when there are none.
  return buttons.empty() ? std::string("OK") : buttons.front();
}

}  // namespace tessaron::cli
