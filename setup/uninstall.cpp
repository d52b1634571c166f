/*
 * Takes an installation off the machine: running programs first, then the driver and service keys,
 * the start-up entry and, if wanted, the product key. RunUninstall sets that order, and
 * KillProcessesByName picks its targets from one snapshot of the process table. A step that fails
 * does not stop the ones after it.
 */
#include "setup/uninstall.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/util/product.h"
#include "core/util/registry_values.h"
#include "platform/base/crt.h"
#include "platform/fs/path_map.h"
#include "platform/fs/win_path.h"
#include "platform/process/process_table.h"
#include "platform/registry/reg_key.h"
#include "platform/ui/message_box.h"
#include "setup/services.h"

namespace {

// Splits at each comma without trimming: "a,,b" gives "a", "" and "b", and an empty text gives one
// empty name, so the result is never empty.
std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = names.find(',', start);
    parts.emplace_back(names.substr(start, comma == std::string_view::npos ? names.npos : comma - start));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

// The result is a view into `folder`, so the caller's text must outlive it. "C:\" becomes "C:".
std::string_view WithoutTrailingSeparator(std::string_view folder) {
  while (!folder.empty() && platform::IsWinSeparator(folder.back())) folder.remove_suffix(1);
  return folder;
}

// The Windows-form path of a process's program, when it has one the drive
// map covers.
std::optional<std::string> ProgramOf(const platform::ProcessEntry& process) {
  if (process.image.empty()) return std::nullopt;
  return platform::MapToWindows(process.image);
}

void DeleteTreeUnder(std::string_view parent, std::string_view name) {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, parent, platform::kKeyAllAccess, &key) ==
      platform::kSuccess)
    key.DeleteTree(name);
}

}  // namespace

bool KillProcessesByName(std::string_view names, std::string_view program_folder) {
  std::vector<std::string> remaining = SplitNames(names);
  const std::string_view folder = WithoutTrailingSeparator(program_folder);
  if (folder.empty()) return true;  // no installation to recognise its programs by
  for (const platform::ProcessEntry& process : platform::CurrentProcessTable().Snapshot()) {
    if (remaining.empty()) break;
    std::optional<std::string> program = ProgramOf(process);
    if (!program) continue;
    const std::string_view file_name = platform::WinFileName(*program);
    // "C:\App\RLX.exe" less its file name is "C:\App\", compared as "C:\App". The whole folder
    // must match, so a program in a subfolder is left alone.
    const std::string_view program_folder_part =
        WithoutTrailingSeparator(std::string_view(*program).substr(0, program->size() - file_name.size()));
    if (!platform::EqualsNoCase(program_folder_part, folder)) continue;
    for (auto name = remaining.begin(); name != remaining.end(); ++name) {
      if (!platform::EqualsNoCase(*name, file_name)) continue;
      // A name is used up by its first match, whether or not the process can be ended. The erase
      // invalidates `name`, so the loop must be left at once.
      remaining.erase(name);
      KillProcessById(process.pid);
      break;
    }
  }
  return true;
}

bool KillProcessById(std::uint32_t pid) {
  const platform::Status status = platform::CurrentProcessTable().Terminate(pid);
  if (status == platform::kSuccess) return true;
  if (status == platform::kErrorAccessDenied) {
    std::fprintf(stderr, "rlxsetup: process %u may not be ended by this user\n", static_cast<unsigned>(pid));
  } else {
    std::fprintf(stderr, "rlxsetup: process %u had already ended\n", static_cast<unsigned>(pid));
  }
  return false;
}

void RunUninstall(bool rollback, std::string_view program_folder) {
  KillProcessesByName(kInstalledProcesses, program_folder);
  UnregisterAppEngineDriver();
  DeleteTreeUnder(kServicesKey, "Rezudaz");
  DeleteTreeUnder(kServicesKey, "OstAgent");
  SetStartupEntry(false, program_folder);

  bool remove_configuration = rollback;
  if (!rollback) {
    // By now the steps for the programs, services and start-up entry have run; the answer decides
    // only about the configuration, and anything but Yes keeps it.
    remove_configuration =
        platform::ui::MessageBox(platform::ui::kNoWindow,
                                 "Would you like to remove Norvane Vudizevi Zadozazo configuration settings too?",
                                 kProductCaption, platform::ui::kMbYesNo | platform::ui::kMbIconQuestion) ==
        platform::ui::kIdYes;
  }
  if (remove_configuration) {
    // The tree is deleted from its parent key, so the path is cut at its last backslash: "A\B\C"
    // opens "A\B" and deletes "C".
    std::string_view product = kProductKey;
    const std::size_t last = product.rfind('\\');
    DeleteTreeUnder(product.substr(0, last), product.substr(last + 1));
  }
}
