/*
 * Registers drivers and services by writing their registry keys directly, and sets or removes the
 * console's start-up entry. Each function opens its own key and gives up alone if that fails, so
 * they share no state and need no order among themselves.
 */
#include "setup/services.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/config/app_rule.h"
#include "core/util/registry_values.h"
#include "platform/base/crt.h"
#include "platform/process/module_path.h"
#include "platform/registry/reg_key.h"

using platform::RegKey;
using platform::RegRoot;

std::string QuotePathWithBlanks(std::string_view path) {
  if (path.find(' ') == std::string_view::npos) return std::string(path);
  return "\"" + std::string(path) + "\"";
}

bool RegisterNetworkEngine() {
  RegKey key;
  if (!CreateServiceKey(kNetworkEngineServiceKey, &key)) return false;
  WriteRegString(key, "Description", "Norvane Vudizevi Zadozazo Network Engine");
  WriteRegString(key, "DisplayName", "Norvane Network Engine");
  WriteRegDword(key, "ErrorControl", 1);
  WriteRegString(key, "Group", "Extended Base");
  WriteMultiSz(key, "DependOnService", "NDIS");
  WriteMultiSz(key, "DependOnGroup", "NDIS Wrapper");
  WriteRegString(key, "ImagePath", "System32\\DRIVERS\\rezudaz.sys");
  // Start 0 loads the driver at boot and Type 1 makes it a kernel driver.
  WriteRegDword(key, "Start", 0);
  WriteRegDword(key, "Type", 1);
  return true;
}

bool RegisterAgentService(std::string_view program_folder) {
  if (program_folder.empty()) return false;
  RegKey key;
  if (!CreateServiceKey(kAgentServiceKey, &key)) return false;
  std::string folder = GetLongPath(program_folder);
  // The long form may come back without its trailing backslash, and the file name is appended
  // directly to it.
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  WriteRegString(key, "DisplayName", "Norvane Application Agent");
  WriteRegString(key, "Description", "Norvane Vudizevi Zadozazo Application Agent");
  WriteRegString(key, "ObjectName", "LocalSystem");
  WriteRegString(key, "ImagePath", QuotePathWithBlanks(folder + "ostagent.exe"));
  WriteRegDword(key, "ErrorControl", 1);
  WriteRegDword(key, "Start", 2);
  WriteRegDword(key, "Type", 16);
  return true;
}

// The folder is used as given, so it must end with a backslash. A missing Run key is not created.
void SetStartupEntry(bool set, std::string_view program_folder) {
  RegKey run;
  if (RegKey::Open(RegRoot::kLocalMachine, kRunKey, platform::kKeyWrite, &run) != platform::kSuccess) return;
  if (!set) {
    run.DeleteValue(kStartupValueName);
    return;
  }
  // Only the program is quoted, with the argument outside: "C:\Program Files\RLX.exe" sysrestart.
  WriteRegString(run, kStartupValueName,
                 QuotePathWithBlanks(std::string(program_folder) + "RLX.exe") + " sysrestart");
}

std::string SetupProgramFolder() { return platform::ProgramFolder(); }
