// The texts of the summary's two traffic graphs: the protocol shares of the
// network engine's adapter counters and the application shares of the live
// connections. Pure functions; the main dialog gathers the numbers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CConnRecord;

// Bytes by protocol: TCP, UDP, ICMP, other. 64-bit sums.
using ProtocolTotals = std::array<std::uint64_t, 4>;

// Adds one adapter's counters: each pair (counter k of the first group,
// counter k of the second) summed as the engine's unsigned 32-bit numbers.
void AddAdapterCounters(const std::array<std::uint32_t, 4>& first, const std::array<std::uint32_t, 4>& second,
                        ProtocolTotals* totals);

// "%0.1f|%0.1f|%0.1f|%0.1f" of each share in per cent, TCP first; "" when
// nothing was counted.
std::string ProtocolSharesText(const ProtocolTotals& totals);

// Per application path (compared without regard to case, the first
// spelling kept): the byte counts of its connections, largest first, as
// "path|share" records joined by "~", share "%0.1f" per cent; shares of 1.0
// or less are left out.
std::string AppTrafficText(const std::vector<CConnRecord>& connections);
