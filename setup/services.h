// The services of the system, registered straight in the registry (no
// service-control calls): the application-engine driver OstMon in the
// load-order group PNP_TDI right after TCP/IP, the network-engine driver
// Rezudaz in "Extended Base", the agent OstAgent as an automatic
// own-process service; and the console's start-up entry in the Run key.
// All keys are under HKEY_LOCAL_MACHINE with default security. A key that
// cannot be created or opened ends only its own step, without a report.
#pragma once

#include <string>
#include <string_view>

inline constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";
inline constexpr char kAppEngineServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\OstMon";
inline constexpr char kNetworkEngineServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\Rezudaz";
inline constexpr char kAgentServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\OstAgent";
inline constexpr char kTcpipServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip";
inline constexpr char kGroupOrderListKey[] = "SYSTEM\\CurrentControlSet\\Control\\GroupOrderList";
inline constexpr char kLoadOrderGroup[] = "PNP_TDI";
inline constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The name of the console's start-up value in the Run key.
inline constexpr char kStartupValueName[] = "Norvane Vudizevi Zadozazo";

// `path` as a command line's program: in double quotes when it holds a
// blank, so that "C:\Program Files\..." cannot start C:\Program.exe.
std::string QuotePathWithBlanks(std::string_view path);

// Writes the OstMon service key. Its load-order tag: the tag it already
// has, unless another PNP_TDI service uses it; otherwise a new tag above
// every PNP_TDI service's tag and every tag of the load-order list,
// inserted into the list right after TCP/IP's tag (at the end when TCP/IP
// is not listed). A list that cannot be read, is longer than 116 bytes or
// is damaged (its count claims more tags than it holds) is left alone.
// Nothing is written when the Tcpip service key does not open.
bool RegisterAppEngineDriver();
// Takes OstMon's tag out of the load-order list (the list is left alone
// when the tag is not in it) and deletes the OstMon key.
void UnregisterAppEngineDriver();
bool RegisterNetworkEngine();
// Writes the OstAgent key; its ImagePath is `program_folder` (with its
// trailing backslash) in long form + "ostagent.exe", quoted when it holds
// a blank. Nothing is written for an empty folder.
bool RegisterAgentService(std::string_view program_folder);
// set: the Run value `program_folder` + "RLX.exe" (quoted when it holds a
// blank) + " sysrestart"; !set: the value deleted.
void SetStartupEntry(bool set, std::string_view program_folder);

// The Windows-form folder of the running program, with its trailing
// backslash; "" when it cannot be found.
std::string SetupProgramFolder();
