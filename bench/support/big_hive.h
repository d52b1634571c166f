// The large hive of the registry benchmarks: HKCU of the benchmark's
// prefix (bench_prefix.h) with kBigParents x kBigChildren keys of one
// DWORD "Value" each under Software\Big (P<p>\K<c>), plus Software\Flat
// with kFlatKeys sub-keys (Entry<k>) of a DWORD "Flags" and a 20-byte
// binary "Digest" each. The HKLM figures do not depend on it.
#pragma once

#include <string>

namespace rlx_bench {

inline constexpr int kBigParents = 100;
inline constexpr int kBigChildren = 1000;
inline constexpr int kFlatKeys = 10000;

// Writes the hive in one transaction on the first call (a few seconds);
// false when that failed.
bool EnsureBigHive();

// The database file of the hive.
std::string BigHiveDatabase();

}  // namespace rlx_bench
