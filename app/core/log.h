#pragma once
// Console logging: one line per event, starting with the module's tag in square brackets
// ("[storage] …", "[keychain] …"). Secrets, tokens and page text never go into a line.
// Thread-safe. Tests may install a sink to see what was logged.
#include <functional>
#include <string>

namespace tessaron::core {

enum class LogLevel { Log, Warning, Error };

void log(LogLevel level, const std::string& line);
inline void logInfo(const std::string& line) { log(LogLevel::Log, line); }
inline void logWarning(const std::string& line) { log(LogLevel::Warning, line); }
inline void logError(const std::string& line) { log(LogLevel::Error, line); }

// Replaces the destination (standard error by default); an empty sink restores it.
// Returns the previous sink.
using LogSink = std::function<void(LogLevel, const std::string&)>;
LogSink setLogSink(LogSink sink);

}  // namespace tessaron::core
