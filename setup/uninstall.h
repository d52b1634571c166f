// Removal of an installation: the running programs of this installation are
// ended, the services and the start-up entry removed and, on a rollback or
// when the user agrees, the whole configuration.
#pragma once

#include <cstdint>
#include <string_view>

// The programs an uninstall ends.
inline constexpr char kInstalledProcesses[] = "RLX.exe,ostagent.exe,rlxnews.exe";

// Ends at most one running process per name of the comma-separated `names`
// (compared without case): only a process whose program lies in
// `program_folder` (Windows form, with or without its trailing backslash),
// so that a process of the host that merely shares a file name is never
// touched. False when the process list could not be taken (never, here).
bool KillProcessesByName(std::string_view names, std::string_view program_folder);

// Ends the process `pid` with this program's own rights. A process that has
// already ended is noted on standard error (an uninstall goes on); false
// when it could not be ended.
bool KillProcessById(std::uint32_t pid);

// Uninstall (`rollback` false) or rollback: ends the programs, removes the
// OstMon, Rezudaz and OstAgent services and the start-up entry; a rollback
// deletes the product key, an uninstall asks the user first.
void RunUninstall(bool rollback, std::string_view program_folder);
