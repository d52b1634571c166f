/*
 * Finds well-known programs on the computer and turns the finds into allow rules. One static table
 * carries the state: ClearSetupKnownAppsFound empties its found folders, ScanForKnownApps fills
 * them, and CreatePresetRules reads them, in that order. The scan checks the system folders first
 * and then walks the fixed drives, where each file goes through MarkKnownAppFound. The table has
 * no lock, so the scan must have ended before another thread touches it.
 */
#include "setup/program_scan.h"

#include <optional>

#include "core/config/app_rules_store.h"
#include "core/config/preset_rules.h"
#include "platform/base/crt.h"
#include "platform/fs/folder_walk.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/path_map.h"

namespace {

using Rules = std::vector<PresetPortRule>;

// A `last` of 0 means a single port: Any(2, 80) covers 80 to 80, while Any(4, 1024, 65535) keeps
// its range. A range ending at port 0 therefore cannot be written this way.
PresetPortRule Any(std::uint8_t bits, std::uint16_t first, std::uint16_t last = 0) {
  return {bits, kPresetAnyAddress, first, last == 0 ? first : last};
}

// `exes` must not be empty. Its first name becomes the one the scan looks for, and it is copied
// before the vector is moved away.
KnownAppEntry Entry(const char* name, const char* hint, std::vector<KnownAppExe> exes) {
  KnownAppEntry entry;
  entry.display_name = name;
  entry.folder_hint = hint;
  entry.first_exe = exes.front().file_name;
  entry.exes = std::move(exes);
  return entry;
}

// The order of executables within an entry matters: finding wucrtupd.exe alone also gives
// wuloader.exe its rules, since the scan looks for the first name only.
std::vector<KnownAppEntry> BuildTable() {
  const Rules mail = {Any(2, 25), Any(2, 80), Any(2, 110), Any(2, 119), Any(4, 1024, 65535)};
  const Rules browser = {Any(2, 80), Any(2, 443), Any(3, 1024, 65535)};
  const Rules update = {Any(2, 80), Any(4, 1024, 65535)};
  return {
      Entry("DHCP client - Windows 2000", "system32",
            {{"services.exe", {Any(12, 68), Any(12, 67), Any(8, 1024, 65535)}}}),
      Entry("DHCP client - Windows XP", "system32",
            {{"svchost.exe", {Any(12, 68), Any(12, 1024, 65535), Any(12, 67), Any(8, 1024, 65535)}}}),
      Entry("Internet Explorer", "", {{"iexplore.exe", {Any(2, 80), Any(2, 443), Any(4, 1024, 65535)}}}),
      Entry("Internet Information Server", "",
            {{"inetinfo.exe",
              {Any(3, 21), Any(3, 25), Any(3, 80), Any(3, 443), Any(2, 1024, 65535), Any(12, 1024, 65535)}}}),
      Entry("Microsoft Messenger", "",
            {{"msmsgr.exe", {Any(2, 1024, 65535), Any(2, 80), Any(2, 443), Any(12, 0, 1024)}}}),
      Entry("MSN Messenger", "",
            {{"msnmsgr.exe", {Any(3, 1024, 65535), Any(2, 80), Any(2, 443), Any(4, 1024, 65535), Any(8, 1900)}}}),
      Entry("Microsoft Outlook Express", "", {{"msimn.exe", mail}}),
      Entry("Microsoft Outlook", "", {{"outlook.exe", mail}}),
      Entry("Mozilla Web Browser", "", {{"mozilla.exe", browser}}),
      Entry("Firefox Web Browser", "", {{"firefox.exe", browser}}),
      Entry("Terminal Server Client", "", {{"mstsc.exe", {Any(2, 3389)}}}),
      Entry("Terminal Server Server", "system32", {{"termsrv.exe", {Any(1, 3389)}}}),
      Entry("Windows Critical Update Applet", "system32", {{"wucrtupd.exe", update}, {"wuloader.exe", update}}),
      Entry("ICQ Pro", "",
            {{"ICQLite.exe", {{5, kPresetDefaultZone0, 65535, 65535}, Any(2, 80), Any(2, 5190)}}}),
  };
}

// Looks at the path itself without following a link, so a link whose target is gone still counts.
// A path with no host equivalent counts as absent.
bool FileExists(const std::string& path) {
  std::error_code error;
  const std::filesystem::path host = platform::HostPathOf(path);
  return !host.empty() && std::filesystem::exists(std::filesystem::symlink_status(host, error));
}

// The drive letter a Windows-form path lies on, upper case.
char DriveOf(std::string_view path) { return path.empty() ? '\0' : platform::ToUpperAscii(path[0]); }

}  // namespace

std::vector<KnownAppEntry>& SetupKnownAppTable() {
  static std::vector<KnownAppEntry> table = BuildTable();
  return table;
}

void ClearSetupKnownAppsFound() {
  for (KnownAppEntry& entry : SetupKnownAppTable()) entry.ClearFound();
}

// An entry that has a folder is passed over, so a later copy of the program changes nothing. The
// loop goes on after a match because several entries may share a first executable.
void MarkKnownAppFound(const std::string& folder, std::string_view name) {
  for (KnownAppEntry& entry : SetupKnownAppTable()) {
    if (entry.found_folder.empty() && platform::EqualsNoCase(entry.first_exe, name)) entry.found_folder = folder;
  }
}

void ScanDirectory(const std::string& folder) {
  // The walk wants a stop flag; this one is never set, so a scan runs to its end once started.
  static const std::atomic<bool> never_stop{false};
  const char drive = DriveOf(folder);
  platform::FolderVisitor visitor;
  visitor.on_file = [](const std::string& in, std::string_view name) { MarkKnownAppFound(in, name); };
  // A folder that the drive map gives to another drive (C: inside Z:)
  // belongs to that drive's walk, not to this one.
  visitor.enter = [drive](const std::string& sub_folder) {
    // The round trip through the host path shows the owning drive: if a folder under Z: maps back
    // to a path on C:, the letters differ and it is skipped. A folder that maps to no drive is
    // skipped too.
    std::optional<std::string> owner = platform::MapToWindows(platform::HostPathOf(sub_folder));
    return owner && DriveOf(*owner) == drive;
  };
  platform::WalkFolders(folder, never_stop, visitor);
}

void ScanForKnownApps(const std::function<void()>& done) {
  // Runs before the drive walk so that the system folder wins over a copy under Program Files. An
  // entry missing from its hinted folder stays open and can still be found by the walk.
  for (KnownAppEntry& entry : SetupKnownAppTable()) {
    std::string folder;
    if (platform::EqualsNoCase(entry.folder_hint, "windows"))
      folder = platform::WindowsFolder();
    else if (platform::EqualsNoCase(entry.folder_hint, "system32"))
      folder = platform::SystemFolder();
    else
      continue;
    if (FileExists(folder + "\\" + entry.first_exe)) entry.found_folder = folder;
  }
  for (const platform::Drive& drive : platform::ListDrives()) {
    if (drive.type != platform::DriveType::kFixed) continue;
    ScanDirectory(std::string(1, drive.letter) + ":\\Program Files\\");
  }
  // Runs on the scan's own thread, after the last write to the table.
  if (done) done();
}

// Collects the rules of all programs first and hands them to the store in a single append.
void CreatePresetRules(std::vector<KnownAppEntry>& table) {
  std::vector<CAppRule> added;
  for (const KnownAppEntry& entry : table) {
    if (entry.found_folder.empty()) continue;
    for (const KnownAppExe& exe : entry.exes) {
      // The digests once per program, before the store's lock is taken.
      CAppRule program;
      // The file names have to be set before QueryHashes, which works from them. The finished
      // record then serves as the pattern for all rules of this executable.
      program.type = kRuleList;
      program.filename = PresetProgramPath(entry.found_folder, exe.file_name);
      program.parent_filename = "-";
      program.QueryHashes();
      // Rows of the learning's default zone keep the record's own address.
      AddPresetRules(program, exe.rules, nullptr, &added);
    }
  }
  AppendAppRules(added);
}
