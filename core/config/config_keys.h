// The registry keys of the configuration lists, under HKEY_LOCAL_MACHINE.
#pragma once

#include <string>

#include "core/util/registry_values.h"

inline const std::string kAppCtrlKey = std::string(kProductKey) + "\\AppCtrl";
inline const std::string kNetCtrlKey = std::string(kProductKey) + "\\NetCtrl";
// The values that rlxnews shares with the console (News, LastUpdateChecked).
inline const std::string kAppCtrlStatusKey = std::string(kProductKey) + "\\AppCtrl\\Status";
inline const std::string kAppsKey = std::string(kProductKey) + "\\AppCtrl\\Apps";
inline const std::string kAddrsKey = std::string(kProductKey) + "\\AppCtrl\\Addrs";
inline const std::string kZonesKey = std::string(kProductKey) + "\\AppCtrl\\Zones";
inline const std::string kPortsKey = std::string(kProductKey) + "\\AppCtrl\\Ports";
