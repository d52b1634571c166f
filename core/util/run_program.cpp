/*
 * Resolves a program to its host file and passes the spawn calls one list with that path in front,
 * so the file found is the file started. A failed lookup and a failed start both come back as -1.
 */
#include "core/util/run_program.h"

#include <filesystem>

#include "platform/fs/path_map.h"
#include "platform/fs/prefix.h"
#include "platform/process/command_line.h"
#include "platform/process/spawn.h"

int RunProgram(std::string_view program, const std::vector<std::string>& arguments, bool wait) {
  const std::filesystem::path host = platform::FindProgram(program);
  if (host.empty()) return -1;
  std::vector<std::string> args;
  args.reserve(arguments.size() + 1);
  args.push_back(host.string());
  args.insert(args.end(), arguments.begin(), arguments.end());
  if (!wait) return platform::Spawn(args, {}) == platform::kSuccess ? 0 : -1;
  int exit_code = 0;
  // exit_code counts only when the spawn succeeded; its initial 0 never stands for a failed start.
  return platform::SpawnAndWait(args, &exit_code) == platform::kSuccess ? exit_code : -1;
}

std::vector<std::string> TextViewerCommand(std::string_view path) {
  return {platform::PrefixSetting("text_viewer", "xdg-open"), platform::HostPathOf(path).string()};
}
