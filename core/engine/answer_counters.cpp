#include "core/engine/answer_counters.h"

#include <mutex>
#include <string>

#include "core/config/app_rules_store.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"

namespace {

const std::string kCacheKey = std::string(kProductKey) + "\\AppCtrl\\Cache";
const std::string kAppsCounterKey = std::string(kProductKey) + "\\AppCtrl\\Apps";

constexpr platform::RegAccess kReadWrite =
    platform::kKeyRead | platform::kKeyCreateSubKey | platform::kKeySetValue;

Sha1Digest ReadDigest(const platform::RegKey& key, std::string_view name) {
  Sha1Digest digest{};
  ReadRegBinary(key, name, digest.data(), static_cast<std::uint32_t>(digest.size()));
  return digest;
}

// Opens the first entry of the list key whose digests match; `parent`
// null compares the program digest alone. False when none matches.
bool FindEntry(const platform::RegKey& list, const Sha1Digest& program, const Sha1Digest* parent,
               platform::RegAccess access, platform::RegKey* entry) {
  const std::uint32_t count = ReadRegDword(list, "Num", 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    platform::RegKey candidate;
    if (list.OpenSubKey(std::to_string(i), access, &candidate) != platform::kSuccess) continue;
    if (ReadDigest(candidate, "SHA1") != program) continue;
    if (parent != nullptr && ReadDigest(candidate, "SHA1Parent") != *parent) continue;
    *entry = std::move(candidate);
    return true;
  }
  return false;
}

bool OpenApps(platform::RegAccess access, platform::RegKey* apps) {
  return platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppsCounterKey, access, nullptr, apps,
                                  nullptr) == platform::kSuccess;
}

bool OpenCache(platform::RegKey* cache) {
  // The security attributes only matter when the key is created; building
  // them costs more than the whole lookup.
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kCacheKey, kReadWrite, cache) ==
      platform::kSuccess) {
    return true;
  }
  AllUsersSecurity security;
  return platform::RegKey::Create(platform::RegRoot::kLocalMachine, kCacheKey, kReadWrite,
                                  security.attributes(), cache, nullptr) == platform::kSuccess;
}

}  // namespace

bool IsZeroDigest(const Sha1Digest& digest) {
  for (std::uint8_t byte : digest) {
    if (byte != 0) return false;
  }
  return true;
}

int ReadAppsCounter(const CAppRequest& request, std::string_view value_name) {
  if (IsZeroDigest(request.program_digest)) return -1;
  platform::RegKey apps;
  platform::RegKey entry;
  if (!OpenApps(platform::kKeyRead, &apps) ||
      !FindEntry(apps, request.program_digest, &request.parent_digest, platform::kKeyRead, &entry)) {
    return -1;
  }
  return static_cast<int>(ReadRegDword(entry, value_name, 0));
}

void WriteAppsCounter(const CAppRequest& request, std::string_view value_name, int count) {
  if (IsZeroDigest(request.program_digest)) return;
  // A rewrite of the rule list between finding the entry and writing into
  // it would put the count into another program's entry.
  std::lock_guard guard(AppRulesLock);
  platform::RegKey apps;
  platform::RegKey entry;
  if (!OpenApps(kReadWrite, &apps) ||
      !FindEntry(apps, request.program_digest, &request.parent_digest, kReadWrite, &entry)) {
    return;
  }
  WriteRegDword(entry, value_name, static_cast<std::uint32_t>(count));
}

bool ReadAppsCounters(const CAppRequest& request, int* allowed, int* blocked) {
  *allowed = -1;
  *blocked = -1;
  if (IsZeroDigest(request.program_digest)) return false;
  platform::RegKey apps;
  platform::RegKey entry;
  if (!OpenApps(platform::kKeyRead, &apps) ||
      !FindEntry(apps, request.program_digest, &request.parent_digest, platform::kKeyRead, &entry)) {
    return false;
  }
  *allowed = static_cast<int>(ReadRegDword(entry, kNumAllowed, 0));
  *blocked = static_cast<int>(ReadRegDword(entry, kNumBlocked, 0));
  return true;
}

void ReadCacheCounters(const CAppRequest& request, int* allowed, int* blocked) {
  *allowed = 0;
  *blocked = 0;
  if (IsZeroDigest(request.program_digest)) return;
  platform::RegKey cache;
  platform::RegKey entry;
  if (!OpenCache(&cache) || !FindEntry(cache, request.program_digest, nullptr, platform::kKeyRead, &entry)) {
    return;
  }
  *allowed = static_cast<int>(ReadRegDword(entry, kNumAllowed, 0));
  *blocked = static_cast<int>(ReadRegDword(entry, kNumBlocked, 0));
}

int ReadCacheCounter(const CAppRequest& request, std::string_view value_name) {
  if (IsZeroDigest(request.program_digest)) return 0;
  platform::RegKey cache;
  platform::RegKey entry;
  if (!OpenCache(&cache) || !FindEntry(cache, request.program_digest, nullptr, platform::kKeyRead, &entry)) {
    return 0;
  }
  return static_cast<int>(ReadRegDword(entry, value_name, 0));
}

void WriteCacheCounter(const CAppRequest& request, std::string_view value_name, int count) {
  if (IsZeroDigest(request.program_digest)) return;
  platform::RegKey cache;
  if (!OpenCache(&cache)) return;
  platform::RegKey entry;
  if (FindEntry(cache, request.program_digest, nullptr, kReadWrite, &entry)) {
    WriteRegDword(entry, value_name, static_cast<std::uint32_t>(count));
    return;
  }
  const std::uint32_t number = ReadRegDword(cache, "Num", 0);
  if (cache.CreateSubKey(std::to_string(number), kReadWrite, nullptr, &entry, nullptr) !=
      platform::kSuccess) {
    return;
  }
  WriteRegBinary(entry, "SHA1", request.program_digest.data(),
                 static_cast<std::uint32_t>(request.program_digest.size()));
  WriteRegDword(entry, value_name, static_cast<std::uint32_t>(count));
  WriteRegDword(cache, "Num", number + 1);
}
