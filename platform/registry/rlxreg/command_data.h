// Value data as given on rlxreg's command line (add /t type /d data).
// Part of rlxreg; plain functions without shared state, so any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/registry_types.h"

namespace rlxreg {

// The type and exact bytes of `text` for `type_name`:
//   REG_SZ        the text and one NUL
//   REG_DWORD     decimal, or hexadecimal after 0x (never octal), up to
//                 0xFFFFFFFF; digits only, no sign or spaces
//   REG_BINARY    exactly two hex digits per byte ("" is no bytes)
//   REG_MULTI_SZ  strings separated by \0, with the closing NUL
// False for an unknown type or data the type does not take.
bool ParseCommandLineData(std::string_view type_name, std::string_view text, platform::RegType* type,
                          std::string* data);

}  // namespace rlxreg
