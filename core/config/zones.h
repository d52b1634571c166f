// CZone, a named range of IPv4 addresses, and the zone store under
// AppCtrl\Zones:
//
//   Zones: Num (REG_DWORD)
//   Zones\<i>, i = 0 .. Num - 1: Name, Start, End (REG_SZ, dotted addresses)
//
// Application rules, address-list entries and network rules may name a zone
// instead of giving addresses; their writers look the range up again by
// name each time they store them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/config/config_notify.h"
#include "platform/sync/named_mutex.h"

// A plain value; copy by assignment. A new zone has an empty name and 0 for
// both addresses.
struct CZone {
  std::string name;
  std::uint32_t start = 0;  // host order, first octet most significant
  std::uint32_t end = 0;
};

// Held by every read-modify-write of the zone store, from its ReadZones to
// its WriteZones, so that no two threads of any processes of the prefix
// lose each other's change. WriteZones takes it too (it is recursive).
// Lock order: AppRulesLock or NetRulesLock, then AddrListLock, then
// ZonesLock, in every process; none of them is taken while a registry
// Transaction is open on the thread.
extern platform::NamedCriticalSection ZonesLock;

// Reads the zones in stored order into *zones. False (and *zones empty)
// when AppCtrl\Zones cannot be opened; the key is never created. The zones
// are the list's positions as the list frame reads them (WalkEntries: a
// damaged Num costs only the keys there are); a zone key that cannot be
// opened gives a new zone; a missing Start or End reads as
// 0.0.0.0. Any thread; reads one committed state (a registry read
// snapshot), so no rewrite of any thread or process lands in its middle.
bool ReadZones(std::vector<CZone>* zones);

// Rewrites the store from `zones`: the names are first made unique in the
// array (of zones named alike, the last keeps its name and the earlier ones
// get an empty name), then zones with an empty name are left out and the
// rest are stored in array order. The entry keys 0 .. old_count - 1 (and
// any further ones that the stored Num counts) are removed and the new
// ones written in one registry transaction (RewriteList): readers see the
// old list or the new one, never a mix. False when nothing was written (a
// key or value could not be written, or the commit failed): the old list
// stays whole. Callers announce the change
// themselves. Any thread; takes ZonesLock.
bool WriteZones(std::span<CZone> zones, int old_count);

// The one read-modify-write of the zone store: holds ZonesLock, reads the
// zones (ReadZones; a store that cannot be opened reads as no zones, as a
// fresh configuration has none), lets `change` change them and writes them
// back (WriteZones), one read and one write. `change` returns false to
// leave the store as it is; an exception from it writes nothing and passes
// on. Once the lock is given up, a committed write is announced:
// notify.settings_changed(1) (empty: nothing). True when the new list was
// committed. Any thread.
bool ModifyZones(const std::function<bool(std::vector<CZone>&)>& change, const ConfigNotify& notify = {});

// Adds the zone behind the stored ones as the install does: under
// ZonesLock, a new entry key named by the stored Num (0 when missing) with
// Start, End and Name, counted in Num when the key could be created. The
// stored zones stay as they are, names alike included. False when the zone
// could not be stored. Any thread.
bool AppendZone(const CZone& zone);

// Sort comparator of the zone lists: by name (bytes as unsigned), then by
// start, then by end, addresses compared as unsigned numbers.
int CompareZones(const CZone& a, const CZone& b);
