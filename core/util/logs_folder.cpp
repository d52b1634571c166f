/*
 * Derives the log folder from the running module's path and creates folders and empty files
 * through the platform layer.
 */
#include "core/util/logs_folder.h"

#include "platform/fs/file.h"
#include "platform/process/module_path.h"

std::string GetLogsFolder() {
  std::string folder = platform::ModuleFileName();
  // "C:\App\app.exe" is cut to "C:\App" and becomes "C:\App\Logs\".
  const std::size_t slash = folder.find_last_of('\\');
  folder.erase(slash == std::string::npos ? 0 : slash);
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  folder += "\\Logs\\";
  CreateDirectoryChain(folder);
  return folder;
}

bool CreateDirectoryChain(std::string_view path) {
  // Starts at 1, so a leading backslash does not ask for a folder with an empty name.
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '\\') platform::CreateFolder(path.substr(0, i));
  }
  return platform::CreateFolder(path) == platform::kSuccess;
}

void CreateFileForEveryone(std::string_view path, bool only_if_missing) {
  if (only_if_missing && platform::FileExists(path)) return;
  platform::File file;
  if (file.Open(path, platform::OpenMode::kCreateAlways, platform::File::kExclusive) == platform::kSuccess) {
    file.Close();
  }
}
