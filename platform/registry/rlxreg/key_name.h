// Key names as people write them: "HKLM\Software\Vendor",
// "HKEY_LOCAL_MACHINE\Software\Vendor", HKCU / HKEY_CURRENT_USER,
// HKCR / HKEY_CLASSES_ROOT. Part of rlxreg; plain functions without shared
// state, so any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/registry_types.h"

namespace rlxreg {

// Splits a full key name into its root and the path below it (may be
// empty). The root compares without case. False for an unknown root.
bool ParseKeyName(std::string_view text, platform::RegRoot* root, std::string* path);

// "HKEY_LOCAL_MACHINE" etc.
std::string_view RootName(platform::RegRoot root);

// The full name "HKEY_...\path" (just the root for an empty path).
std::string FullKeyName(platform::RegRoot root, std::string_view path);

// A short human text for a registry status ("the key or value does not
// exist", ...), for error messages; the system's text for a status the
// tool has no words of its own for.
std::string StatusText(platform::Status status);

}  // namespace rlxreg
