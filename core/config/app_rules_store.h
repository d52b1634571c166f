// The application-rule store under AppCtrl\Apps: one entry key per program
// (consecutive rules of the same program and parent share one), and for
// rule-list entries one sub-key per rule:
//
//   Apps: Num (REG_DWORD, entry keys)
//   Apps\<i>: Type, Filename, SHA1 (20 bytes), ParentFilename, SHA1Parent,
//             TillTime (type 3), NumTimes (type 4), Num (rule keys, 0 for
//             types 1..4); NumAllowed/NumBlocked belong to the answer
//             counters and are removed by every rewrite
//   Apps\<i>\<j>: AddrType, AddrStart, AddrEnd, Zone (kind 2), Name (kind 3),
//             PortStart, PortEnd, Flags, Protocol, Response, NumConn (-1 none)
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "core/config/app_rule.h"
#include "core/config/config_notify.h"
#include "platform/sync/named_mutex.h"

// Held by every read-modify-write of the rule list, from its ReadAppRules to
// its WriteAppRules, so that the user-interface thread, the engine read
// thread and the host-name refresh thread, of this process or any other of
// the prefix, never lose each other's changes.
// WriteAppRules takes it too (it is recursive); ReadAppRules does not, so a
// holder never delays the engine read thread's matching. Still hold it
// briefly, and ask the agent (QueryHashes) before taking it. Lock order: AppRulesLock,
// then AddrListLock, then ZonesLock; none is taken while a registry
// Transaction is open on the thread.
extern platform::NamedCriticalSection AppRulesLock;

// Flattens the stored tree into *rules, one record per rule, and gives the
// number of entry keys read in *key_count for the write that replaces
// them. False (rules empty, count 0) when AppCtrl\Apps can be neither
// opened nor created. Each entry key below Num adds max(its Num, 1)
// records; a missing entry key adds none. A rule list's missing rule key
// is a new record in its place; an entry of another type gives its own
// record and, for a Num above 1, new ones at the end of the array, as
// does a rule list of no rules. Missing rule keys and those extra new
// records are the list frame's stand-ins, bounded by the keys there are
// (list_keys.h), so a damaged Num costs nothing. Any thread;
// reads one committed state (a registry read snapshot), so no rewrite of
// any thread or process lands in its middle.
bool ReadAppRules(std::vector<CAppRule>* rules, int* key_count);

// Normalises `rules` in place (zone ranges, long paths, shared parents,
// superseded and contained rules marked kRuleDropped; see
// app_rules_normalize.h) and rewrites the whole tree from the records not
// dropped, in array order. The new entries are written over the old entry
// keys of the same index (what they held beyond the new entry removed, so
// the tree is as a fresh write leaves it, and values that stay the same
// cost no write), and the old entry keys left over (below old_key_count or
// the stored Num) are removed, in one registry transaction (RewriteList):
// readers see the old list or the new one, and a crash leaves one of them
// whole. False when
// nothing was written (a key or value could not be written, or the commit
// failed): the old list stays whole.
// A caller other than ModifyAppRules announces the change itself. Any
// thread; takes AppRulesLock.
bool WriteAppRules(std::span<CAppRule> rules, int old_key_count);

// The one edit of the stored rules that every editor, the prompt, the
// wizard and the install use: holds AppRulesLock, reads the rules
// (ReadAppRules), lets `change` change the records and writes them back
// (WriteAppRules), one read and one write. `change` returns false to leave
// the store as it is; a store that cannot be read is not written either, so
// no list is written over one that was never seen; an exception from
// `change` leaves the store as it is and passes on. Once the lock is given
// up, a committed write is announced: notify.settings_changed(1), then
// notify.app_rules_changed (empty members do nothing); nothing else is.
// True when the new list was committed. Ask the agent for digests
// (QueryHashes) before: `change` runs under the lock. Any thread.
bool ModifyAppRules(const std::function<bool(std::vector<CAppRule>&)>& change, const ConfigNotify& notify = {});

// ModifyAppRules that puts `added` behind the stored rules.
bool AppendAppRules(std::span<const CAppRule> added, const ConfigNotify& notify = {});
