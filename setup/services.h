// The services of the system, registered straight in the registry (no
// service-control calls): the application-engine driver OstMon
// (core/config/app_engine_service.h), the network-engine driver
// Rezudaz in "Extended Base", the agent OstAgent as an automatic
// own-process service; and the console's start-up entry in the Run key.
// All keys are under HKEY_LOCAL_MACHINE with default security. A key that
// cannot be created or opened ends only its own step, without a report.
#pragma once

#include <string>
#include <string_view>

#include "core/config/app_engine_service.h"

inline constexpr char kNetworkEngineServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\Rezudaz";
inline constexpr char kAgentServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\OstAgent";
inline constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The name of the console's start-up value in the Run key.
inline constexpr char kStartupValueName[] = "Norvane Vudizevi Zadozazo";

// `path` as a command line's program: in double quotes when it holds a
// blank, so that "C:\Program Files\..." cannot start C:\Program.exe.
std::string QuotePathWithBlanks(std::string_view path);

bool RegisterNetworkEngine();
// Writes the OstAgent key; its ImagePath is `program_folder` (with its
// trailing backslash) in long form + "ostagent.exe", quoted when it holds
// a blank. Nothing is written for an empty folder.
bool RegisterAgentService(std::string_view program_folder);
// set: the Run value `program_folder` + "RLX.exe" (quoted when it holds a
// blank) + " sysrestart"; !set: the value deleted.
void SetStartupEntry(bool set, std::string_view program_folder);

// The folder the installation's programs live in: the prefix's program
// folder (platform::ProgramFolder), Windows form with its trailing
// backslash. Never the host folder rlxsetup itself was started from, which
// holds no RLX.exe or ostagent.exe.
std::string SetupProgramFolder();
