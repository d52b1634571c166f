// The port list under AppCtrl\Ports, edited by the Settings page "Ports"
// and read by the engine after a settings change:
//
//   Ports: Limit (REG_DWORD, 0 permit all, 1 permit only the listed ports),
//          Num (REG_DWORD)
//   Ports\<i>, i = 0 .. Num - 1: Start, End (REG_SZ, decimal port numbers)
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/sync/named_mutex.h"

// One range of ports, first to last.
struct CPortPair {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  bool operator==(const CPortPair&) const = default;
};

// The list as read: the switch, the ranges in stored order and the number
// of entries read (passed back to WritePortList).
struct CPortList {
  std::uint32_t limit = 0;
  std::vector<CPortPair> ranges;
  int key_count = 0;
};

// Held by every rewrite of the port list (WritePortList takes it), in every
// process of the prefix. Taken alone, never inside a registry Transaction.
extern platform::NamedCriticalSection PortListLock;

// Reads the list into *list. False (permit all, no ranges) when the key
// cannot be opened; the key is never created. Limit defaults to 0. The
// ranges are the list's positions as the list frame reads them
// (WalkEntries: a damaged Num costs only the keys there are); a missing
// entry key or value, or text that is not a number, reads as port 0;
// numbers are kept in 16 bits. Reads one committed state.
bool ReadPortList(CPortList* list);

// Rewrites the key from `limit` and `ranges` (in the order given) as one
// registry transaction: Limit, every entry, the entry keys left over from
// the old list (old_key_count and the stored Num) deleted, Num. Readers see
// the old list or the new one, never Num ahead of its entries. False when
// nothing was written. Callers announce the change. Any thread.
bool WritePortList(std::uint32_t limit, std::span<const CPortPair> ranges, int old_key_count);

// Sort comparator of the Ports page: by first port, then by last port.
int ComparePortPairs(const CPortPair& a, const CPortPair& b);
