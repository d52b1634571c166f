// The application-engine driver's service entry, written straight to the
// registry (no service-control calls): OstMon in the load-order group
// PNP_TDI right after TCP/IP. Shared by the install-time configurator and
// the console's first-run configuration. Keys under HKEY_LOCAL_MACHINE
// with default security; a key that cannot be created or opened ends only
// its own step, without a report.
#pragma once

#include <string_view>

#include "platform/registry/reg_key.h"

inline constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";
inline constexpr char kAppEngineServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\OstMon";
inline constexpr char kTcpipServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip";
inline constexpr char kGroupOrderListKey[] = "SYSTEM\\CurrentControlSet\\Control\\GroupOrderList";
inline constexpr char kLoadOrderGroup[] = "PNP_TDI";

// Creates (or opens) the service key `path` for writing.
bool CreateServiceKey(std::string_view path, platform::RegKey* key);
// REG_MULTI_SZ of one text: the text, its NUL and the list's closing NUL.
void WriteMultiSz(const platform::RegKey& key, std::string_view name, std::string_view text);

// Writes the OstMon service key. Its load-order tag: the tag it already
// has, unless another PNP_TDI service uses it; otherwise a new tag above
// every PNP_TDI service's tag and every tag of the load-order list,
// inserted into the list right after TCP/IP's tag (at the end when TCP/IP
// is not listed). A list that cannot be read, is longer than 116 bytes or
// is damaged (its count claims more tags than it holds) is left alone.
// Nothing is written when the Tcpip service key does not open. The list
// and the key are written in one registry transaction, so a run killed
// part-way leaves neither, and a second run keeps the tag of the first.
bool RegisterAppEngineDriver();
// Takes OstMon's tag out of the load-order list (the list is left alone
// when the tag is not in it) and deletes the OstMon key.
void UnregisterAppEngineDriver();
