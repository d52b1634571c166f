// The .reg text form of keys and values, as rlxreg exports and imports it:
//
//   REGEDIT4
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
//
// Two headers, two kinds of text data. Under "REGEDIT4" the data of every
// type is the stored bytes, texts included; under "Windows Registry Editor
// Version 5.00" the hex(1), hex(2) and hex(7) data (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) are UTF-16LE, which reading turns into the registry's narrow
// (UTF-8) form. The registry keeps narrow texts, so export writes REGEDIT4:
// the stored bytes go out and come back unchanged.
//
// Files are written UTF-8 with LF line ends. Reading accepts UTF-8 (with or
// without its byte-order mark) and UTF-16LE with its byte-order mark (the
// usual form of version 5 files), CRLF, ";" comment lines and lines
// continued with a trailing backslash; any other encoding is refused as one.
// Part of rlxreg; plain functions without shared state, so any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/reg_key.h"

namespace rlxreg {

inline constexpr std::string_view kRegedit4Header = "REGEDIT4";
inline constexpr std::string_view kRegedit5Header = "Windows Registry Editor Version 5.00";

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

// Parses a whole file as read from disk (`bytes` in any accepted encoding).
// False with "line N: what", or "unknown encoding (...)", in *error on bad
// input.
bool ParseRegFile(std::string_view bytes, std::vector<RegFileSection>* sections, std::string* error);

// The whole export of `key` (named `root`\`path`) and its sub-keys: the
// REGEDIT4 header, then the sections. Returns the first failing status.
platform::Status WriteRegFile(const platform::RegKey& key, platform::RegRoot root, const std::string& path,
                              std::string* out);

// Appends the section of `key` (named `root`\`path`) and, recursively,
// those of its sub-keys to *out. Returns the first failing status.
platform::Status AppendRegSections(const platform::RegKey& key, platform::RegRoot root,
                                   const std::string& path, std::string* out);

// The same text as WriteRegFile, handed to `sink` in pieces of some tens
// of kilobytes as the keys are read (RegKey::WalkTree), so an export of a
// hive of any size holds neither its text nor the hive whole. It reads
// committed data: inside a transaction of the calling thread,
// kErrorNotSupported. `sink` returns false when it cannot take a piece;
// the export then stops with kErrorWriteFault. Returns the first failing
// status; what was handed over by then is a partial text.
platform::Status StreamRegFile(const platform::RegKey& key, platform::RegRoot root, const std::string& path,
                               const std::function<bool(std::string_view)>& sink);

// The value of hex digit `c` (either case), -1 for any other character.
int HexDigitValue(char c);

}  // namespace rlxreg
