/*
 * Writes each line to the installed sink, or else to standard error with a level prefix; one mutex
 * covers both swapping the sink and every call to it.
 */
#include "app/core/log.h"

#include <iostream>
#include <mutex>

namespace tessaron::core {

namespace {

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
LogSink& currentSink() {
  static LogSink sink;
  return sink;
}

}  // namespace

void log(LogLevel level, const std::string& line) {
  // The lock is held while the sink runs, so a sink must not call log itself, because the mutex is
  // not recursive.
  std::lock_guard lock(sinkMutex());
  if (currentSink()) {
    currentSink()(level, line);
    return;
  }
  const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
  std::cerr << prefix << line << "\n";
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(sinkMutex());
  LogSink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

}  // namespace tessaron::core
