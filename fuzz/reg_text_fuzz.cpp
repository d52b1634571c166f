// The .reg text that rlxreg imports, key names and command-line data as a
// user types them. Whatever values a file holds must survive a trip through
// the registry: written under a scratch key, exported and read again, they
// come back with the same names, types and bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_prefix.h"
#include "platform/base/crt.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/rlxreg/command_data.h"
#include "platform/registry/rlxreg/key_name.h"
#include "platform/registry/rlxreg/reg_file.h"
#include "platform/registry/transaction.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

constexpr char kScratch[] = "Software\\FuzzScratch";

// Stops the run, showing what the round trip exported.
void Check(bool condition, const std::string& exported = {}) {
  if (condition) return;
  std::fwrite(exported.data(), 1, exported.size(), stderr);
  abort();
}

// The values of the first section with any, stored under the scratch key,
// exported, parsed back and compared.
void RoundTrip(const std::vector<rlxreg::RegFileSection>& sections) {
  const rlxreg::RegFileSection* source = nullptr;
  for (const rlxreg::RegFileSection& section : sections)
    if (!section.remove && !section.values.empty()) {
      source = &section;
      break;
    }
  if (source == nullptr) return;

  platform::Transaction transaction(RegRoot::kCurrentUser);
  RegKey key;
  if (RegKey::Create(RegRoot::kCurrentUser, kScratch, platform::kKeyAllAccess, nullptr, &key, nullptr) !=
      platform::kSuccess)
    abort();
  std::vector<rlxreg::RegFileValue> stored;
  for (const rlxreg::RegFileValue& value : source->values) {
    if (key.SetValue(value.name, value.type, value.data.data(), static_cast<std::uint32_t>(value.data.size())) !=
        platform::kSuccess)
      continue;  // names the registry refuses
    bool replaced = false;
    for (rlxreg::RegFileValue& earlier : stored)
      if (platform::EqualsNoCase(earlier.name, value.name)) {
        earlier = value;
        replaced = true;
      }
    if (!replaced) stored.push_back(value);
  }
  std::string text;
  Check(rlxreg::WriteRegFile(key, RegRoot::kCurrentUser, kScratch, &text) == platform::kSuccess);
  // The transaction ends without a commit: the scratch key never reaches
  // the disk.

  std::vector<rlxreg::RegFileSection> again;
  std::string error;
  Check(rlxreg::ParseRegFile(text, &again, &error), text + "\n" + error);
  Check(!again.empty(), text);
  const std::vector<rlxreg::RegFileValue>& read = again.front().values;
  Check(read.size() == stored.size(), text);
  for (const rlxreg::RegFileValue& value : stored) {
    bool found = false;
    for (const rlxreg::RegFileValue& back : read)
      if (platform::EqualsNoCase(back.name, value.name)) {
        Check(back.type == value.type && back.data == value.data, text);
        found = true;
      }
    Check(found, text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rlx_fuzz::FuzzPrefix();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  RegRoot root;
  std::string path;
  rlxreg::ParseKeyName(text, &root, &path);
  platform::RegType type;
  std::string bytes;
  for (std::string_view name : {"REG_SZ", "REG_DWORD", "REG_BINARY", "REG_MULTI_SZ"})
    rlxreg::ParseCommandLineData(name, text, &type, &bytes);

  std::vector<rlxreg::RegFileSection> sections;
  std::string error;
  if (rlxreg::ParseRegFile(text, &sections, &error)) RoundTrip(sections);
  return 0;
}
