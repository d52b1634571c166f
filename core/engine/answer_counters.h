// The answer counters: how often the user answered a program's requests
// with allow once ("NumAllowed") and block once ("NumBlocked").
//
//   AppCtrl\Cache: Num; <i>: SHA1 (20 bytes), NumAllowed, NumBlocked
//       programs whose requests have no parent, by program digest; entries
//       are only added, never removed or reordered.
//   AppCtrl\Apps\<i>: NumAllowed, NumBlocked in the rule entry whose SHA1
//       and SHA1Parent equal the request's digests; written only into
//       existing entries (every rewrite of the rule list drops them).
//
// A missing counter value reads as 0. A search of Apps walks the entries
// that exist below Num (FindEntry of the list frame), so a damaged Num
// costs nothing; a search of Cache asks an index by digest, kept in step
// with the hive's change count, so it costs the same at any number of
// programs and answers as the walk would. A program whose digest is all zero
// (the agent could not read it) has no counters: reads find nothing and
// writes do nothing, so unhashable programs never share one entry.
// Any thread; writes take AnswerCountersLock (Cache) or AppRulesLock (Apps).
#pragma once

#include <string_view>

#include "core/engine/app_request.h"
#include "platform/sync/named_mutex.h"

inline constexpr std::string_view kNumAllowed = "NumAllowed";
inline constexpr std::string_view kNumBlocked = "NumBlocked";

// Held by WriteCacheCounter while it finds or adds the program's entry, in
// every process of the prefix; a caller that counts (reads, adds one,
// writes) holds it from the read to the write. Taken alone: never with a
// store lock nor inside a registry Transaction.
extern platform::NamedCriticalSection AnswerCountersLock;

// The counter of the first Apps entry with the request's program and
// parent digests; -1 when there is none or Apps cannot be opened.
int ReadAppsCounter(const CAppRequest& request, std::string_view value_name);
// Writes the counter into that first entry; nothing when there is none.
void WriteAppsCounter(const CAppRequest& request, std::string_view value_name, int count);

// The counter of the first Cache entry with the request's program digest;
// 0 when there is none.
int ReadCacheCounter(const CAppRequest& request, std::string_view value_name);
// Writes the counter into that entry, or adds an entry (named by the
// current Num, which then grows by one) holding the digest and the count.
void WriteCacheCounter(const CAppRequest& request, std::string_view value_name, int count);

// Adds one to the request's Cache counter `value_name`, from its read to
// its write under AnswerCountersLock, so that answers counted at once by
// any threads or processes of the prefix are all counted.
void AddOneToCacheCounter(const CAppRequest& request, std::string_view value_name);
// Adds one to the counter of the request's Apps entry, when there is one,
// from its read to its write under AppRulesLock. Nothing is written when
// another process held that lock past its bound (this thread then holds it
// within this process only): writing could undo that process's change.
void AddOneToAppsCounter(const CAppRequest& request, std::string_view value_name);

// Both counters of the request's entry in one search: the Apps pair (-1
// and -1, false, when there is no entry) and the Cache pair (0 and 0 when
// there is none).
bool ReadAppsCounters(const CAppRequest& request, int* allowed, int* blocked);
// True when Apps has an entry with the request's program and parent
// digests, all-zero digests included (such a program has a rule entry,
// only no counters).
bool HasAppsEntry(const CAppRequest& request);
void ReadCacheCounters(const CAppRequest& request, int* allowed, int* blocked);

// True when every byte of `digest` is 0.
bool IsZeroDigest(const Sha1Digest& digest);
