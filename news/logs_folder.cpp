#include "news/logs_folder.h"

#include "platform/fs/file.h"
#include "platform/fs/win_path.h"
#include "platform/process/module_path.h"

namespace {

// Creates `path` and each missing folder above it, from the drive down.
void CreateFolderChain(const std::string& path) {
  for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
    if (at < 3) continue;  // "C:\" is the drive itself
    platform::CreateFolder(path.substr(0, at));
  }
}

}  // namespace

std::string GetLogsFolder() {
  const std::string module = platform::ModuleFileName();
  const std::string folder = platform::JoinWinPath(platform::SplitWinPath(module).folder, "Logs") + "\\";
  CreateFolderChain(folder);
  return folder;
}
