/*
 * Splits command text into arguments in one left-to-right pass and, separately, finds a program's
 * executable host path, with an empty path meaning failure.
 */
#include "platform/process/command_line.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/fs/path_map.h"

namespace platform {

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  std::vector<std::string> args;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < command_line.size();) {
    const char c = command_line[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_argument) args.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next argument.
      current.clear();
      in_argument = false;
      ++i;
      continue;
    }
    // Set even for a quote, so "" alone yields an empty argument.
    in_argument = true;
    if (c == '\\') {
      std::size_t run = 0;
      while (i < command_line.size() && command_line[i] == '\\') ++run, ++i;
      if (i < command_line.size() && command_line[i] == '"') {
        // Three backslashes and a quote give one backslash and a literal quote; after an even run
        // the quote stays unread for the next pass to toggle quoting.
        current.append(run / 2, '\\');
        if (run % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(run, '\\');
      }
    } else if (c == '"') {
      quoted = !quoted;
      ++i;
    } else {
      current += c;
      ++i;
    }
  }
  if (in_argument) args.push_back(std::move(current));
  return args;
}

std::filesystem::path FindProgram(std::string_view program) {
  if (program.empty()) return {};
  if (program.find_first_of("/\\:") != std::string_view::npos) {
    std::filesystem::path host = HostPathOf(program);
    return !host.empty() && access(host.c_str(), X_OK) == 0 ? host : std::filesystem::path();
  }
  const char* path = std::getenv("PATH");
  std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // Without the npos test, npos + 1 would wrap to 0 and the last folder would repeat forever.
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(folder) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace platform
