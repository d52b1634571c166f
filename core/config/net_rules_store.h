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

#include <functional>
#include <span>
#include <vector>

#include "core/config/config_notify.h"
#include "core/config/net_rule.h"
#include "platform/sync/named_mutex.h"

// Held by each of the three operations below for its whole duration, so the
// user-interface thread and the host-name refresh thread, of this process
// or any other of the prefix, never interleave their writes. A caller that
// rewrites what it read (or writes at an index it read) holds it from the
// read to the write; it is recursive. Lock order: NetRulesLock, then
// ZonesLock (the stores read the zones); neither is taken while a registry
// Transaction is open on the thread.
extern platform::NamedCriticalSection NetRulesLock;

// Reads the rules in list order into *rules. False (and *rules empty) when
// NetCtrl\Rules can be neither opened nor created (a missing key is created
// empty, with the all-users security). A rule key that
// cannot be opened gives a new rule (CNetRule()). The rules are the list's
// positions as the list frame reads them (WalkEntries: a damaged Num costs
// only the keys there are, and rules after a missing key are kept). Reads
// one committed state (a registry read snapshot). Any thread.
bool ReadNetRules(std::vector<CNetRule>* rules);

// Replaces the whole list with `rules`: the old rule keys (old_count: the
// size of the read whose list this replaces; every rule key the new list
// does not take goes) are removed with everything below them, then Num
// and every rule are written, all in one registry
// transaction (RewriteList): the engine sees the old list or the new one.
// Zone sides of the rules are resolved again on the way (the records are
// updated). A rule of an unknown protocol does not stop the others: every
// rule is stored and the result is false. A key or value that could not
// be written makes the result false with nothing written: the old list
// stays whole. Any thread.
bool RewriteNetRules(std::span<CNetRule> rules, int old_count);

// Writes `rule` under the rule key `index`, in one registry transaction;
// with `adding` set, Num is first raised by one (index is then the old
// Num). The key's other values and sub-keys stay, so values of a former
// protocol remain (and are ignored on reading). `index` is a position as
// ReadNetRules gives it: when a rule key below Num is missing, the whole
// list is rewritten instead, with the rule at that position (with
// `adding`, behind the rules read), which leaves the list dense. False
// when the rule could not be written (nothing is then committed), when its
// protocol is unknown (the common values and "Addr" are stored), or when
// `index` is negative. Any thread.
bool WriteNetRule(CNetRule& rule, bool adding, int index);

// Writes `rules` under the rule keys first_index, first_index + 1, ... in
// one registry transaction, as WriteNetRule writes one: a swap of two
// neighbours is one commit, so a crash never leaves one rule twice and the
// other lost. Num is not changed. False when a rule could not be written
// (nothing is then committed), when a protocol is unknown, or when
// `first_index` is negative. Any thread.
bool WriteNetRulesAt(std::span<CNetRule> rules, int first_index);

// The one read-modify-write of the whole list: holds NetRulesLock, reads
// the rules (ReadNetRules), lets `change` change them and rewrites the list
// from them (RewriteNetRules), one read and one write. `change` returns
// false to leave the store as it is; a list that cannot be read is not
// written; an exception from `change` writes nothing and passes on. Once
// the lock is given up, a committed rewrite is announced:
// notify.net_config_changed (empty: nothing). The result of the rewrite as
// RewriteNetRules gives it (a rule of an unknown protocol is stored and
// announced, and makes it false). Any thread.
bool ModifyNetRules(const std::function<bool(std::vector<CNetRule>&)>& change, const ConfigNotify& notify = {});
