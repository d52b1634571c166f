// rlxreg: queries, edits, exports and imports the registry of the current
// prefix (RLX_PREFIX).
//
//   rlxreg query  <key> [value]
//   rlxreg add    <key> [/v name /t REG_DWORD|REG_SZ|REG_BINARY|REG_MULTI_SZ /d data]
//   rlxreg delete <key> [/v name | /tree]
//   rlxreg export <key> <file.reg>
//   rlxreg import <file.reg>
//
// Exit status: 0 done, 1 the registry or a file refused, 2 bad command line
// or bad input file. One thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/prefix.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/rlxreg/command_data.h"
#include "platform/registry/rlxreg/key_name.h"
#include "platform/registry/rlxreg/reg_file.h"
#include "platform/registry/transaction.h"

namespace rlxreg {
namespace {

using platform::RegKey;
using platform::RegRoot;
using platform::Status;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char kUsage[] =
    "usage:\n"
    "  rlxreg query  <key> [value]\n"
    "  rlxreg add    <key> [/v name /t REG_DWORD|REG_SZ|REG_BINARY|REG_MULTI_SZ /d data]\n"
    "  rlxreg delete <key> [/v name | /tree]\n"
    "  rlxreg export <key> <file.reg>\n"
    "  rlxreg import <file.reg>\n"
    "Keys are written HKLM\\Path, HKCU\\Path, HKCR\\Path or with the HKEY_... names.\n"
    "REG_DWORD data is decimal or 0x hexadecimal; REG_BINARY data is two hex digits a byte;\n"
    "REG_MULTI_SZ data separates its strings with \\0.\n";

// Returns the exit code so that a command can print and leave in one statement; Failed below works
// the same way.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "rlxreg: %s\n%s", problem.c_str(), kUsage);
  return kExitUsage;
}

int Failed(const std::string& what, Status status) {
  std::fprintf(stderr, "rlxreg: %s: %s\n", what.c_str(), StatusText(status).c_str());
  return kExitFailed;
}

// True (and a message on stderr) when `file` names a folder.
bool IsFolder(const std::string& file) {
  // The error_code overload does not throw. A path that is missing or cannot be examined counts as
  // no folder, and the caller's own open then reports the problem.
  std::error_code ignored;
  if (!std::filesystem::is_directory(file, ignored)) return false;
  std::fprintf(stderr, "rlxreg: %s is a folder, not a .reg file\n", file.c_str());
  return true;
}

// Prints its own message, so callers just return kExitUsage when it is false.
bool ParseKeyArgument(const std::string& text, RegRoot* root, std::string* path) {
  if (ParseKeyName(text, root, path)) return true;
  std::fprintf(stderr, "rlxreg: unknown root in \"%s\" (use HKLM, HKCU or HKCR)\n", text.c_str());
  return false;
}

std::string TypeName(platform::RegType type) {
  switch (type) {
    case platform::kRegNone:
      return "REG_NONE";
    case platform::kRegSz:
      return "REG_SZ";
    case platform::kRegExpandSz:
      return "REG_EXPAND_SZ";
    case platform::kRegBinary:
      return "REG_BINARY";
    case platform::kRegDword:
      return "REG_DWORD";
    case platform::kRegMultiSz:
      return "REG_MULTI_SZ";
    default:
      // Types without a name here keep their number visible: type 11 prints as REG_TYPE(11).
      return "REG_TYPE(" + std::to_string(type) + ")";
  }
}

// Renders by type and falls through to plain hex for everything else, including a REG_DWORD whose
// data is not 4 bytes long.
std::string ShowData(platform::RegType type, const std::vector<std::uint8_t>& data) {
  std::string text(data.begin(), data.end());
  // Cuts at the first NUL; stored text need not have one, and find then gives npos, which keeps
  // the whole text.
  if ((type == platform::kRegSz || type == platform::kRegExpandSz)) return text.substr(0, text.find('\0'));
  if (type == platform::kRegDword && data.size() == 4) {
    // The bytes are stored lowest first. The top one is widened to unsigned before the shift
    // because 0x80 or more shifted by 24 does not fit a signed int.
    std::uint32_t value = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    char number[16];
    std::snprintf(number, sizeof number, "0x%x", value);
    return number;
  }
  // The closing NULs are dropped and the inner ones shown as \0, so a NUL b NUL NUL prints as
  // a\0b, the form that add takes after /d.
  if (type == platform::kRegMultiSz) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
    std::string shown;
    for (char c : text) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return shown;
  }
  std::string hex;
  char byte[4];
  for (std::uint8_t b : data) {
    std::snprintf(byte, sizeof byte, "%02X", b);
    hex += byte;
  }
  return hex;
}

void PrintValue(const std::string& name, platform::RegType type, const std::vector<std::uint8_t>& data) {
  std::printf("    %s    %s    %s\n", name.empty() ? "(Default)" : name.c_str(), TypeName(type).c_str(),
              ShowData(type, data).c_str());
}

// With a value name it prints that value alone; without one it lists the key's values and then its
// direct sub-keys by full name.
int Query(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return Usage("query takes a key and optionally a value name");
  RegRoot root;
  std::string path;
  if (!ParseKeyArgument(args[0], &root, &path)) return kExitUsage;
  RegKey key;
  if (Status s = RegKey::Open(root, path, platform::kKeyRead, &key); s != platform::kSuccess)
    return Failed(args[0], s);
  std::printf("\n%s\n", FullKeyName(root, path).c_str());
  std::string name;
  platform::RegType type = 0;
  std::vector<std::uint8_t> data;
  if (args.size() == 2) {
    std::uint32_t size = 0;
    // The null buffer makes this call report only type and size; data is sized from that before
    // the second call copies the bytes. If this one fails, the second is skipped and its status is
    // reported.
    Status s = key.QueryValue(args[1], &type, nullptr, &size);
    data.resize(size);
    if (s == platform::kSuccess) s = key.QueryValue(args[1], &type, data.data(), &size);
    if (s != platform::kSuccess) return Failed(args[0] + " value \"" + args[1] + "\"", s);
    PrintValue(args[1], type, data);
    return kExitOk;
  }
  Status s = platform::kSuccess;
  for (std::uint32_t i = 0; (s = key.EnumValue(i, &name, &type, &data)) == platform::kSuccess; ++i) {
    PrintValue(name, type, data);
  }
  // kErrorNoMoreItems is the normal end of an enumeration; any other status means the listing was
  // cut short.
  if (s != platform::kErrorNoMoreItems) return Failed(args[0], s);
  // Collected before printing, so the blank line appears only when there are sub-keys, and a
  // failed enumeration prints none of them.
  std::vector<std::string> children;
  for (std::uint32_t i = 0; (s = key.EnumSubKey(i, &name)) == platform::kSuccess; ++i)
    children.push_back(name);
  if (s != platform::kErrorNoMoreItems) return Failed(args[0], s);
  if (!children.empty()) std::printf("\n");
  for (const std::string& child : children)
    std::printf("%s\\%s\n", FullKeyName(root, path).c_str(), child.c_str());
  return kExitOk;
}

int Add(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("add takes a key");
  RegRoot root;
  std::string path;
  if (!ParseKeyArgument(args[0], &root, &path)) return kExitUsage;
  // These defaults make "/v name" alone store an empty REG_SZ, which is one NUL byte.
  std::string name, type_name = "REG_SZ", text;
  // Kept apart from name because /v "" is valid and means the key's default value.
  bool has_value = false;
  // Options come in pairs after the key, so i stays on an option and i + 1 on its argument. A
  // repeated option overrides the earlier one.
  for (std::size_t i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Usage(args[i] + " needs an argument");
    if (args[i] == "/v") {
      name = args[i + 1];
      has_value = true;
    } else if (args[i] == "/t") {
      type_name = args[i + 1];
    } else if (args[i] == "/d") {
      text = args[i + 1];
    } else {
      return Usage("unknown option " + args[i]);
    }
  }
  platform::RegType type = 0;
  std::string data;
  // Parsed before Create, so that bad data is refused without leaving a new key behind.
  if (has_value && !ParseCommandLineData(type_name, text, &type, &data)) {
    return Usage("bad data \"" + text + "\" for " + type_name);
  }
  RegKey key;
  if (Status s = RegKey::Create(root, path, platform::kKeyAllAccess, nullptr, &key, nullptr);
      s != platform::kSuccess)
    return Failed(args[0], s);
  // Without /v the command only makes sure that the key exists.
  if (!has_value) return kExitOk;
  if (Status s = key.SetValue(name, type, data.data(), static_cast<std::uint32_t>(data.size()));
      s != platform::kSuccess)
    return Failed(args[0] + " value \"" + name + "\"", s);
  return kExitOk;
}

int Delete(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("delete takes a key");
  RegRoot root;
  std::string path;
  if (!ParseKeyArgument(args[0], &root, &path)) return kExitUsage;
  if (args.size() == 3 && args[1] == "/v") {
    RegKey key;
    Status s = RegKey::Open(root, path, platform::kKeyAllAccess, &key);
    if (s == platform::kSuccess) s = key.DeleteValue(args[2]);
    return s == platform::kSuccess ? kExitOk : Failed(args[0] + " value \"" + args[2] + "\"", s);
  }
  bool tree = args.size() == 2 && args[1] == "/tree";
  if (args.size() != 1 && !tree) return Usage("delete takes a key and either /v name or /tree");
  // An empty path would make DeleteTree clear all values and sub-keys of the hive's root, so it is
  // stopped before any registry call.
  if (path.empty()) return Usage("a hive's root cannot be deleted");
  RegKey hive_root;
  Status s = RegKey::Open(root, "", platform::kKeyAllAccess, &hive_root);
  // Both calls take the path relative to the open root. DeleteSubKey refuses a key that has
  // sub-keys; only /tree takes everything below it as well.
  if (s == platform::kSuccess) s = tree ? hive_root.DeleteTree(path) : hive_root.DeleteSubKey(path);
  return s == platform::kSuccess ? kExitOk : Failed(args[0], s);
}

int Export(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("export takes a key and a file name");
  RegRoot root;
  std::string path;
  if (!ParseKeyArgument(args[0], &root, &path)) return kExitUsage;
  // Opened ahead of the output file: a missing key then fails before O_TRUNC can empty an existing
  // export.
  RegKey key;
  if (Status s = RegKey::Open(root, path, platform::kKeyRead, &key); s != platform::kSuccess)
    return Failed(args[0], s);
  if (IsFolder(args[1])) return kExitFailed;
  // Written as the keys are read: neither the text nor the hive is ever
  // held whole.
  const int fd = open(args[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool written = fd >= 0;
  // Stands when the file could not be opened and StreamRegFile never ran.
  Status s = platform::kErrorWriteFault;
  if (written) {
    // Once a write has failed, written stays false: the loop is skipped for any later piece and
    // the callback keeps returning false.
    s = StreamRegFile(key, root, path, [&](std::string_view piece) {
      while (written && !piece.empty()) {
        // write may take only part of a piece. If 1000 of 4096 bytes go out, remove_prefix leaves
        // the other 3096 for the next round.
        const ssize_t n = write(fd, piece.data(), piece.size());
        // An interrupted call wrote nothing, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) piece.remove_prefix(static_cast<std::size_t>(n));
      }
      return written;
    });
    // close stands first so that it runs even after a failed write. Its result counts too, because
    // some file systems report write errors only here.
    written = close(fd) == 0 && written;
  }
  if (s == platform::kSuccess && written) return kExitOk;
  // A partial export is not left behind to be imported later.
  struct stat info {};
  // Only a regular file is removed, so exporting to a device such as /dev/null or to a pipe never
  // unlinks it. When the open failed, whatever has that name is left alone.
  if (fd >= 0 && stat(args[1].c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(args[1].c_str());
  // Tested before s, so that a full disk is reported against the file and not as a registry error
  // of the key.
  if (!written) {
    std::fprintf(stderr, "rlxreg: cannot write %s\n", args[1].c_str());
    return kExitFailed;
  }
  return Failed(args[0], s);
}

int Import(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("import takes a file name");
  if (IsFolder(args[0])) return kExitFailed;
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "rlxreg: cannot read %s\n", args[0].c_str());
    return kExitFailed;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::vector<RegFileSection> sections;
  std::string error;
  // The whole file is parsed before the first transaction starts, so a syntax error on its last
  // line changes nothing in the registry.
  if (!ParseRegFile(buffer.str(), &sections, &error)) {
    std::fprintf(stderr, "rlxreg: %s: %s\n", args[0].c_str(), error.c_str());
    return kExitUsage;
  }
  // One transaction per hive: a failure part-way leaves that hive as it was.
  std::map<RegRoot, std::unique_ptr<platform::Transaction>> transactions;
  // Sections are applied in file order, so a removal followed by a section for the same key leaves
  // just what the later section writes.
  for (const RegFileSection& section : sections) {
    std::string name = FullKeyName(section.root, section.path);
    // Indexing creates a null entry the first time a root appears, and the reference lets the new
    // transaction be stored straight into the map.
    auto& txn = transactions[section.root];
    if (!txn) {
      txn = std::make_unique<platform::Transaction>(section.root);
      if (txn->status() != platform::kSuccess) return Failed(name, txn->status());
    }
    RegKey key;
    if (section.remove) {
      Status s = RegKey::Open(section.root, "", platform::kKeyAllAccess, &key);
      if (s == platform::kSuccess) s = key.DeleteTree(section.path);
      // A key that is already absent is what the section asks for, so kErrorFileNotFound counts as
      // done.
      if (s != platform::kSuccess && s != platform::kErrorFileNotFound) return Failed(name, s);
      continue;
    }
    // Opens the key if it exists, so values the file does not mention are kept.
    if (Status s =
            RegKey::Create(section.root, section.path, platform::kKeyAllAccess, nullptr, &key, nullptr);
        s != platform::kSuccess)
      return Failed(name, s);
    for (const RegFileValue& value : section.values) {
      if (Status s = key.SetValue(value.name, value.type, value.data.data(),
                                  static_cast<std::uint32_t>(value.data.size()));
          s != platform::kSuccess)
        return Failed(name + " value \"" + value.name + "\"", s);
    }
  }
  // Reached only after every section has been applied. Each hive commits on its own, in the order
  // of the RegRoot enum, so a failure here does not undo hives committed before it.
  for (auto& [root, txn] : transactions) {
    if (Status s = txn->Commit(); s != platform::kSuccess) return Failed(std::string(RootName(root)), s);
  }
  return kExitOk;
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage("no command");
  std::string command = argv[1];
  // argc is at least 2 here, so argv + 2 is at most the end; a command without arguments gives an
  // empty list.
  std::vector<std::string> args(argv + 2, argv + argc);
  std::string error;
  // Runs before the command is chosen, so each command finds the prefix in place when it opens a
  // hive.
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) {
    std::fprintf(stderr, "rlxreg: %s\n", error.c_str());
    return kExitFailed;
  }
  if (command == "query") return Query(args);
  if (command == "add") return Add(args);
  if (command == "delete") return Delete(args);
  if (command == "export") return Export(args);
  if (command == "import") return Import(args);
  return Usage("unknown command \"" + command + "\"");
}

}  // namespace
}  // namespace rlxreg

int main(int argc, char** argv) { return rlxreg::Run(argc, argv); }
