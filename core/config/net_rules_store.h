// The network-rule store under NetCtrl\Rules in the product key, where the
// network engine reads the rules too:
//
//   Rules: Num (REG_DWORD, the number of rule keys)
//   Rules\<i>, i = 0 .. Num - 1: one rule in list order (net_rule.h and
//   net_rule_registry.cpp give the layout of a rule key)
//
// After a change the caller tells the network engine to reload its
// configuration; the store does not.
#pragma once

#include <span>
#include <vector>

#include "core/config/net_rule.h"
#include "platform/sync/critical_section.h"

// Held by each of the three operations below for its whole duration, so the
// user-interface thread and the host-name refresh thread never interleave
// their writes. Not held between a read and the rewrite that follows it.
// Lock order: NetRulesLock, then ZonesLock (the stores read the zones);
// neither is taken while a registry Transaction is open on the thread.
extern platform::CriticalSection NetRulesLock;

// Reads the rules in list order into *rules. False (and *rules empty) when
// NetCtrl\Rules can be neither opened nor created (a missing key is created
// empty, with the all-users security). A rule key that
// cannot be opened gives a new rule (CNetRule()). A stored Num larger than
// the number of keys under Rules counts only those keys. Reads one
// committed state (a registry read snapshot). Any thread.
bool ReadNetRules(std::vector<CNetRule>* rules);

// Replaces the whole list with `rules`: the rule keys 0 .. old_count - 1
// (old_count: the size of the read whose list this replaces), and any
// further ones the stored Num counts, are removed with everything below
// them, then Num and every rule are written, all in one registry
// transaction: the engine sees the old list or the new one. Zone sides of
// the rules are resolved again on the way (the records are updated). A rule
// that cannot be written (an unknown protocol, a failed write) does not
// stop the others: every rule is written and the result is false. False
// also when nothing could be written (no transaction, the key could not be
// created, the commit failed). Any thread.
bool RewriteNetRules(std::span<CNetRule> rules, int old_count);

// Writes `rule` under the rule key `index`, in one registry transaction;
// with `adding` set, Num is first raised by one (index is then the old Num).
// The key's other values and sub-keys stay, so values of a former protocol
// remain (and are ignored on reading). False when the rule could not be
// written (an unknown protocol also writes the common values and "Addr"),
// or when `index` is negative. Any thread.
bool WriteNetRule(CNetRule& rule, bool adding, int index);
