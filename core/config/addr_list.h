// The address list under AppCtrl\Addrs, edited by the Settings page
// "IP Addresses" and re-resolved by the host-name refresh:
//
//   Addrs: Num (REG_DWORD); Limit belongs to the Settings page and is
//          neither read nor written here
//   Addrs\<i>, i = 0 .. Num - 1: Type (REG_DWORD, kind 0..3), Start, End
//          (REG_SZ, dotted), Zone (kind 2 only), Name (kind 3 only)
#pragma once

#include <span>
#include <vector>

#include "core/config/rule_address.h"
#include "platform/sync/named_mutex.h"

// Held by every read-modify-write of the address list, from its
// LoadAddrList to its SaveAddrList, in every process of the prefix.
// SaveAddrList takes it too (it is recursive). Lock order: AppRulesLock,
// then AddrListLock, then ZonesLock; none is taken while a registry
// Transaction is open on the thread.
extern platform::NamedCriticalSection AddrListLock;

// Reads the list in stored order into *list and the number of records read
// into *key_count; the records are the list's positions as the list frame
// reads them (WalkEntries: a damaged Num costs only the keys there are).
// False (list empty, count 0) when AppCtrl\Addrs cannot be opened; the key
// is never created. A missing entry key gives a new record. Kinds 0, 1 and
// 3 read Start and End; a kind-2
// entry reads its zone name only and keeps start and end 0 until it is
// saved again or resolved. Any thread; reads one committed state (a
// registry read snapshot), so no rewrite of any thread or process lands in
// its middle.
bool LoadAddrList(std::vector<CAddrSpec>* list, int* key_count);

// Rewrites the list from `list`: every kind-2 record first takes its zone's
// range again (SetZone; kUnresolvedAddress when the zone is gone), kind 0 is
// stored with End equal to Start. The old entry keys (0 .. old_key_count -
// 1, and any further ones the stored Num counts) are removed and the new
// ones written in one registry transaction (RewriteList). False when
// nothing was written (a key or value could not be written, or the commit
// failed): the old list stays whole.
// Any thread; takes AddrListLock.
bool SaveAddrList(std::span<CAddrSpec> list, int old_key_count);
