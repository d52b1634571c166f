/*
 * Builds Windows-form paths from a prefix setting and the program's version data.
 */
#include "platform/process/module_path.h"

#include "platform/fs/prefix.h"
#include "platform/res/resource_bundle.h"

namespace platform {

std::string ProgramFolder() {
  std::string folder = PrefixSetting("program_folder", kDefaultProgramFolder);
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder + "\\";
}

std::string ModuleFileName() {
  std::string image = res::ProgramVersion().original_file_name;
  if (image.empty()) image = "RLX.exe";
  return ProgramFolder() + image;
}

}  // namespace platform
