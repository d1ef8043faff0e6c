// The race reports ThreadSanitizer wrote into a program's log, for a failing test to show.
#pragma once

#include <string>

// Each report in the log, from its opening line to its closing rule.
inline std::string RaceReports(const std::string& log) {
  std::string reports;
  for (size_t at = log.find("WARNING: ThreadSanitizer"); at != std::string::npos;
       at = log.find("WARNING: ThreadSanitizer", at + 1)) {
    const size_t end = log.find("==================", at);
    reports += log.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
  }
  return reports;
}
