#include "core/engine/answer_counters.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/config/app_rules_store.h"
#include "core/config/list_keys.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"
#include "platform/fs/prefix.h"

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
// null compares the program digest alone. False when none matches. The
// search walks the entries that exist, whatever a damaged Num says.
bool FindCounterEntry(const platform::RegKey& list, const Sha1Digest& program, const Sha1Digest* parent,
                      platform::RegAccess access, platform::RegKey* entry) {
  return FindEntry(
      list, access,
      [&](const platform::RegKey& candidate) {
        return ReadDigest(candidate, "SHA1") == program &&
               (parent == nullptr || ReadDigest(candidate, "SHA1Parent") == *parent);
      },
      entry);
}

// Which Cache entry holds which program digest, so that finding a
// program's entry costs the same at any number of programs. Kept in step
// with the hive's change count: when it moved, the entries added since the
// last look are read (the Cache's entries are only ever added, each with
// its digest, before Num counts it), and a Num that went down starts the
// index afresh. A hit is checked against the entry's own digest; a failed
// check (an entry removed or rewritten by hand) answers by the walk of
// every entry and starts the index afresh next time.
class CacheIndex {
 public:
  // As FindCounterEntry(cache, digest, nullptr, access, entry).
  bool Find(const platform::RegKey& cache, const Sha1Digest& digest, platform::RegAccess access,
            platform::RegKey* entry) {
    std::lock_guard guard(lock_);
    CatchUp(cache);
    const auto found = first_.find(digest);
    if (found == first_.end()) return false;
    platform::RegKey candidate;
    if (cache.OpenSubKey(EntryKeyName(found->second), access, &candidate) == platform::kSuccess &&
        ReadDigest(candidate, "SHA1") == digest) {
      *entry = std::move(candidate);
      return true;
    }
    valid_ = false;
    return FindCounterEntry(cache, digest, nullptr, access, entry);
  }

 private:
  struct DigestHash {
    std::size_t operator()(const Sha1Digest& digest) const {
      std::size_t hash = 0;
      std::memcpy(&hash, digest.data(), sizeof hash);
      return hash;
    }
  };

  void CatchUp(const platform::RegKey& cache) {
    // The count is taken before the entries are read: a commit during the
    // read moves it again, and the next look reads once more.
    std::uint64_t count = 0;
    const bool counted =
        platform::RegistryChangeCount(platform::RegRoot::kLocalMachine, &count) == platform::kSuccess;
    std::filesystem::path prefix = platform::PrefixRoot();
    if (valid_ && counted && count == change_count_ && prefix == prefix_) return;
    if (!valid_ || prefix != prefix_ || ReadRegDword(cache, "Num", 0) < scanned_) {
      first_.clear();
      scanned_ = 0;
    }
    // The entry keys that exist below Num; a missing one holds no program.
    scanned_ = WalkEntries(cache, scanned_, platform::kKeyRead, nullptr,
                           [&](std::uint32_t index, platform::RegKey* entry) {
                             first_.emplace(ReadDigest(*entry, "SHA1"), index);
                             return true;
                           })
                   .num;
    prefix_ = std::move(prefix);
    change_count_ = count;
    valid_ = counted;
  }

  std::mutex lock_;
  bool valid_ = false;
  std::filesystem::path prefix_;  // whose hive the index describes
  std::uint64_t change_count_ = 0;
  std::uint32_t scanned_ = 0;                                        // the Num read at the last look
  std::unordered_map<Sha1Digest, std::uint32_t, DigestHash> first_;  // digest -> first entry holding it
};

CacheIndex& Index() {
  static CacheIndex* index = new CacheIndex;  // never destroyed: counters may be read during exit
  return *index;
}

bool OpenApps(platform::RegAccess access, platform::RegKey* apps) {
  return platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppsCounterKey, access, nullptr, apps,
                                  nullptr) == platform::kSuccess;
}

bool OpenCache(platform::RegKey* cache, platform::RegAccess access = kReadWrite) {
  // The security attributes only matter when the key is created; building
  // them costs more than the whole lookup.
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kCacheKey, access, cache) ==
      platform::kSuccess) {
    return true;
  }
  AllUsersSecurity security;
  return platform::RegKey::Create(platform::RegRoot::kLocalMachine, kCacheKey, access, security.attributes(),
                                  cache, nullptr) == platform::kSuccess;
}

}  // namespace

platform::NamedCriticalSection AnswerCountersLock("AnswerCountersLock");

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
      !FindCounterEntry(apps, request.program_digest, &request.parent_digest, platform::kKeyRead, &entry)) {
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
      !FindCounterEntry(apps, request.program_digest, &request.parent_digest, kReadWrite, &entry)) {
    return;
  }
  WriteRegDword(entry, value_name, static_cast<std::uint32_t>(count));
}

void AddOneToCacheCounter(const CAppRequest& request, std::string_view value_name) {
  std::lock_guard guard(AnswerCountersLock);
  WriteCacheCounter(request, value_name, ReadCacheCounter(request, value_name) + 1);
}

void AddOneToAppsCounter(const CAppRequest& request, std::string_view value_name) {
  std::lock_guard guard(AppRulesLock);
  if (AppRulesLock.HeldByThisProcessOnly()) return;
  const int count = ReadAppsCounter(request, value_name);
  if (count >= 0) WriteAppsCounter(request, value_name, count + 1);
}

bool HasAppsEntry(const CAppRequest& request) {
  platform::RegKey apps;
  platform::RegKey entry;
  return OpenApps(platform::kKeyRead, &apps) &&
         FindCounterEntry(apps, request.program_digest, &request.parent_digest, platform::kKeyRead, &entry);
}

bool ReadAppsCounters(const CAppRequest& request, int* allowed, int* blocked) {
  *allowed = -1;
  *blocked = -1;
  if (IsZeroDigest(request.program_digest)) return false;
  platform::RegKey apps;
  platform::RegKey entry;
  if (!OpenApps(platform::kKeyRead, &apps) ||
      !FindCounterEntry(apps, request.program_digest, &request.parent_digest, platform::kKeyRead, &entry)) {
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
  if (!OpenCache(&cache) || !Index().Find(cache, request.program_digest, platform::kKeyRead, &entry)) {
    return;
  }
  *allowed = static_cast<int>(ReadRegDword(entry, kNumAllowed, 0));
  *blocked = static_cast<int>(ReadRegDword(entry, kNumBlocked, 0));
}

int ReadCacheCounter(const CAppRequest& request, std::string_view value_name) {
  if (IsZeroDigest(request.program_digest)) return 0;
  platform::RegKey cache;
  platform::RegKey entry;
  if (!OpenCache(&cache) || !Index().Find(cache, request.program_digest, platform::kKeyRead, &entry)) {
    return 0;
  }
  return static_cast<int>(ReadRegDword(entry, value_name, 0));
}

void WriteCacheCounter(const CAppRequest& request, std::string_view value_name, int count) {
  if (IsZeroDigest(request.program_digest)) return;
  // Two writers adding an entry at once would both take index Num.
  std::lock_guard guard(AnswerCountersLock);
  platform::RegKey cache;
  if (!OpenCache(&cache, kReadWrite | platform::kDelete)) return;
  platform::RegKey entry;
  if (Index().Find(cache, request.program_digest, kReadWrite, &entry)) {
    WriteRegDword(entry, value_name, static_cast<std::uint32_t>(count));
    return;
  }
  // Behind the entries a search sees, whatever a damaged Num says. A key
  // left there past Num (no search saw it) goes first: its counters are
  // another program's.
  const std::uint32_t number = AppendIndex(cache);
  const std::string name = EntryKeyName(number);
  const platform::Status cleared = cache.DeleteTree(name);
  if ((cleared != platform::kSuccess && cleared != platform::kErrorFileNotFound) ||
      cache.CreateSubKey(name, kReadWrite, nullptr, &entry, nullptr) != platform::kSuccess) {
    return;
  }
  WriteRegBinary(entry, "SHA1", request.program_digest.data(),
                 static_cast<std::uint32_t>(request.program_digest.size()));
  WriteRegDword(entry, value_name, static_cast<std::uint32_t>(count));
  WriteRegDword(cache, "Num", number + 1);
}
