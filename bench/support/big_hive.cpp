/*
 * Fills the current user's hive with a fixed set of keys and values, and names the database file
 * that holds them. The fill runs once per process, and its result is kept in a static, so a failed
 * fill is not tried again. The prefix is set up before the transaction begins, so that the keys
 * land in the benchmark's own hive. Each failure returns before the commit at the end.
 */
#include "bench/support/big_hive.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "bench/support/bench_prefix.h"
#include "platform/fs/prefix.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/transaction.h"

namespace rlx_bench {

using platform::kKeyAllAccess;
using platform::kSuccess;
using platform::RegKey;
using platform::RegRoot;

bool EnsureBigHive() {
  static const bool ready = [] {
    UseBenchPrefix();
    platform::Transaction txn(RegRoot::kCurrentUser);
    RegKey big, flat;
    if (RegKey::Create(RegRoot::kCurrentUser, "Software\\Big", kKeyAllAccess, nullptr, &big, nullptr) !=
            kSuccess ||
        RegKey::Create(RegRoot::kCurrentUser, "Software\\Flat", kKeyAllAccess, nullptr, &flat, nullptr) !=
            kSuccess)
      return false;
    for (int p = 0; p < kBigParents; ++p) {
      RegKey parent;
      if (big.CreateSubKey("P" + std::to_string(p), kKeyAllAccess, nullptr, &parent, nullptr) != kSuccess)
        return false;
      for (int c = 0; c < kBigChildren; ++c) {
        RegKey child;
        // Numbers run on across the parents: P57\K321 holds 57 * 1000 + 321 = 57321.
        std::uint32_t value = static_cast<std::uint32_t>(p * kBigChildren + c);
        if (parent.CreateSubKey("K" + std::to_string(c), kKeyAllAccess, nullptr, &child, nullptr) !=
                kSuccess ||
            child.SetValue("Value", platform::kRegDword, &value, 4) != kSuccess)
          return false;
      }
    }
    for (int k = 0; k < kFlatKeys; ++k) {
      RegKey child;
      std::uint32_t value = static_cast<std::uint32_t>(k);
      if (flat.CreateSubKey("Entry" + std::to_string(k), kKeyAllAccess, nullptr, &child, nullptr) !=
              kSuccess ||
          child.SetValue("Flags", platform::kRegDword, &value, 4) != kSuccess ||
          child.SetValue("Digest", platform::kRegBinary, "0123456789abcdefghij", 20) != kSuccess)
        return false;
    }
    return txn.Commit() == kSuccess;
  }();
  return ready;
}

std::string BigHiveDatabase() {
  // The file name carries the real user id, so the path is right only for the user who wrote the
  // hive.
  return (platform::PrefixPath(platform::PrefixFolder::kRegistry) /
          (std::string(platform::kPerUserHivePrefix) + std::to_string(getuid()) + ".db"))
      .string();
}

}  // namespace rlx_bench
