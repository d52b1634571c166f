// The .reg text form of keys and values, as rlxreg exports and imports it:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\Software\Vendor]
//   @="default value"
//   "Text"="C:\\Program Files\\App"     REG_SZ with exactly one NUL, at the end
//   "Flags"=dword:0000000a              REG_DWORD of 4 bytes
//   "Digest"=hex:01,02,03               REG_BINARY
//   "List"=hex(7):61,00,00              REG_MULTI_SZ
//   "Other"=hex(1):61,62                any other type or form, by number
//
//   [-HKEY_LOCAL_MACHINE\Software\Old]  deletes the key and its sub-keys
//
// Strings escape \ and " with a backslash. A REG_SZ whose bytes the quoted
// form would not give back exactly (no NUL at the end, a NUL inside, line
// breaks) is written as hex(1):, so export then import is byte-exact.
// Files are written UTF-8 with LF line ends; reading accepts CRLF, a UTF-8
// byte-order mark, ";" comment lines and lines continued with a trailing
// backslash. Part of rlxreg.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/reg_key.h"

namespace rlxreg {

inline constexpr std::string_view kRegFileHeader = "Windows Registry Editor Version 5.00";

struct RegFileValue {
  std::string name;  // "" for @
  platform::RegType type = platform::kRegNone;
  std::string data;  // exact bytes
};

struct RegFileSection {
  platform::RegRoot root = platform::RegRoot::kLocalMachine;
  std::string path;
  bool remove = false;  // [-key]
  std::vector<RegFileValue> values;
};

// Parses a whole file. False with "line N: what" in *error on bad input.
bool ParseRegFile(std::string_view text, std::vector<RegFileSection>* sections, std::string* error);

// Appends the section of `key` (named `root`\`path`) and, recursively,
// those of its sub-keys to *out. Returns the first failing status.
platform::Status AppendRegSections(const platform::RegKey& key, platform::RegRoot root,
                                   const std::string& path, std::string* out);

}  // namespace rlxreg
