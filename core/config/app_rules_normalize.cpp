#include "core/config/app_rules_normalize.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/crt.h"
#include "platform/fs/path_map.h"

namespace {

bool IsDrivePath(const std::string& path) { return path.size() > 2 && path[1] == ':'; }

bool IsWholeEntry(std::uint8_t type) { return type >= kRuleTrusted && type <= kRuleTimes; }

bool AnyParent(const std::string& parent) { return !parent.empty() && parent[0] == '-'; }

bool SameAnswer(const CAppRule& a, const CAppRule& b) {
  return a.response == b.response && a.limited == b.limited && a.num_conn == b.num_conn;
}

// Zone and host-name ranges stand for their names: two of them say the same
// only when they name the same zone or host. Unresolved names all carry
// kUnresolvedAddress, and a zone's range can change under its name.
bool SameAddressName(const CAddrSpec& a, const CAddrSpec& b) {
  const bool a_named = a.kind == kAddrZone || a.kind == kAddrHostName;
  const bool b_named = b.kind == kAddrZone || b.kind == kAddrHostName;
  if (!a_named && !b_named) return true;
  if (a.kind != b.kind) return false;
  return a.kind == kAddrZone ? a.zone_name == b.zone_name : a.host_name == b.host_name;
}

// Whether `outer` makes `inner` superfluous: same answer, and ports, address
// range and every protocol bit of `inner` within `outer`'s.
bool Covers(const CAppRule& outer, const CAppRule& inner) {
  return SameAnswer(outer, inner) && outer.ports.ContainsRange(inner.ports) &&
         SameAddressName(outer.address, inner.address) && outer.address.ContainsRange(inner.address) &&
         inner.protocol.IsSubsetOf(outer.protocol);
}

// The indices of the records in groups of equal keys, each group in
// increasing index order. The passes below only ever compare records of
// one group, and records of different groups never affect each other, so
// a pass run group by group, in the same order within each group, marks
// exactly what it would over all pairs. One flat array for all groups
// (a list of 100,000 rules has tens of thousands of groups).
class Groups {
 public:
  // `group_of[i]`: the group of record i, numbered 0 to `count` - 1.
  Groups(const std::vector<std::size_t>& group_of, std::size_t count) : starts_(count + 1, 0) {
    for (std::size_t group : group_of) ++starts_[group + 1];
    for (std::size_t g = 0; g < count; ++g) starts_[g + 1] += starts_[g];
    indices_.resize(group_of.size());
    std::vector<std::size_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t i = 0; i < group_of.size(); ++i) indices_[next[group_of[i]]++] = i;
  }
  std::size_t size() const { return starts_.size() - 1; }
  std::span<const std::size_t> operator[](std::size_t g) const {
    return std::span(indices_).subspan(starts_[g], starts_[g + 1] - starts_[g]);
  }

 private:
  std::vector<std::size_t> starts_;   // where each group begins in indices_
  std::vector<std::size_t> indices_;  // the records, group after group
};

// Hash and equality of program paths without case (ASCII, as EqualsNoCase
// compares), so a path is its own key without a lowered copy.
struct NoCaseHash {
  std::size_t operator()(std::string_view text) const {
    std::size_t hash = 14695981039346656037ull;
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(platform::ToLowerAscii(c))) * 1099511628211ull;
    return hash;
  }
};
struct NoCaseEqual {
  bool operator()(std::string_view a, std::string_view b) const { return platform::EqualsNoCase(a, b); }
};

struct ViewPairHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& key) const {
    const std::hash<std::string_view> hash;
    return hash(key.first) * 31 + hash(key.second);
  }
};

// Groups records by `map`ped keys of `key_of(record)`; the keys are views
// into `rules`, whose names must not change while the groups are built.
// A program's rules mostly follow one another: a record whose key equals
// the one before it joins that record's group without a look-up, so a
// list of 100,000 rules hashes once a program, not once a rule.
template <class Map, class KeyOf>
Groups GroupBy(std::span<const CAppRule> rules, KeyOf key_of) {
  Map group_of;
  group_of.reserve(rules.size());
  const typename Map::key_equal same;
  std::vector<std::size_t> groups(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const auto key = key_of(rules[i]);
    groups[i] = i > 0 && same(key, key_of(rules[i - 1])) ? groups[i - 1]
                                                         : group_of.emplace(key, group_of.size()).first->second;
  }
  return Groups(groups, group_of.size());
}

// By program path without case.
Groups GroupByProgram(std::span<const CAppRule> rules) {
  return GroupBy<std::unordered_map<std::string_view, std::size_t, NoCaseHash, NoCaseEqual>>(
      rules, [](const CAppRule& rule) { return std::string_view(rule.filename); });
}

// By program and parent path with case.
Groups GroupByProgramAndParent(std::span<const CAppRule> rules) {
  return GroupBy<std::unordered_map<std::pair<std::string_view, std::string_view>, std::size_t, ViewPairHash>>(
      rules, [](const CAppRule& rule) {
        return std::pair<std::string_view, std::string_view>(rule.filename, rule.parent_filename);
      });
}

void MarkEmptyNames(std::span<CAppRule> rules) {
  for (CAppRule& rule : rules)
    if (rule.filename.empty() || rule.parent_filename.empty()) rule.type = kRuleDropped;
}

void ShareParents(std::span<CAppRule> rules) {
  const Groups groups = GroupByProgram(rules);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::span<const std::size_t> group = groups[g];
    for (std::size_t s = group.size(); s-- > 1;) {
      CAppRule& later = rules[group[s]];
      if (later.type == kRuleDropped) continue;
      for (std::size_t k = 0; k < s; ++k) {
        CAppRule& earlier = rules[group[k]];
        if (earlier.type == kRuleDropped) continue;
        if (!AnyParent(earlier.parent_filename) && AnyParent(later.parent_filename)) {
          later.parent_filename = earlier.parent_filename;
          later.sha1_parent = earlier.sha1_parent;
        } else if (!AnyParent(later.parent_filename) && AnyParent(earlier.parent_filename)) {
          earlier.parent_filename = later.parent_filename;
          earlier.sha1_parent = later.sha1_parent;
        }
      }
    }
  }
}

void MarkReplacedByEntries(std::span<CAppRule> rules, const Groups& groups) {
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::span<const std::size_t> group = groups[g];
    for (std::size_t s = group.size(); s-- > 1;) {
      if (!IsWholeEntry(rules[group[s]].type)) continue;
      for (std::size_t k = 0; k < s; ++k) rules[group[k]].type = kRuleDropped;
    }
  }
}

void MarkDuplicates(std::span<CAppRule> rules, const Groups& groups) {
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::span<const std::size_t> group = groups[g];
    for (std::size_t s = group.size(); s-- > 1;) {
      CAppRule& later = rules[group[s]];
      if (later.type != kRuleList) continue;
      for (std::size_t k = 0; k < s; ++k) {
        CAppRule& earlier = rules[group[k]];
        if (IsWholeEntry(earlier.type)) {
          later.type = kRuleDropped;
          break;
        }
        if (!earlier.protocol.Intersects(later.protocol)) continue;
        const bool same_place = earlier.ports.IsEqual(later.ports) &&
                                SameAddressName(earlier.address, later.address) &&
                                earlier.address.IsSameRange(later.address);
        if (same_place) {
          // Of two rules for the same place, the one with fewer protocol
          // bits goes, the earlier one when the masks are equal; a rule that
          // answers differently is never dropped for another.
          if (!SameAnswer(earlier, later)) continue;
          if (earlier.protocol.IsSubsetOf(later.protocol))
            earlier.type = kRuleDropped;
          else if (later.protocol.IsSubsetOf(earlier.protocol))
            later.type = kRuleDropped;
        } else if (earlier.type == kRuleList && later.type == kRuleList) {
          if (Covers(later, earlier))
            earlier.type = kRuleDropped;
          else if (Covers(earlier, later))
            later.type = kRuleDropped;
        }
      }
    }
  }
}

}  // namespace

void RefreshAppRulePaths(std::span<CAppRule> rules, std::span<const CZone> zones) {
  // Programs have many rules and share parents: each distinct path is
  // looked up once, and the lookups share what they learn of the disk, so
  // a folder of many programs is read once, not once a program. A path
  // already in its long form (the usual case) is left as it is.
  // Consecutive rules mostly name the same program and parent: the path
  // looked up last in each of the two places answers again without a
  // look-up in the table.
  std::unordered_map<std::string, std::string> long_paths;
  platform::LongPathNames disk;
  struct Last {
    const std::string* path = nullptr;  // in long_paths, as looked up
    const std::string* long_path = nullptr;
  };
  auto long_path = [&](std::string* path, Last* last) {
    if (!IsDrivePath(*path)) return;
    if (last->path == nullptr || *path != *last->path) {
      auto found = long_paths.find(*path);
      if (found == long_paths.end()) found = long_paths.emplace(*path, GetLongPath(*path, disk)).first;
      *last = Last{&found->first, &found->second};
    }
    if (*path != *last->long_path) *path = *last->long_path;
  };
  Last program, parent;
  for (CAppRule& rule : rules) {
    if (rule.address.kind == kAddrZone) rule.address.SetZone(std::string(rule.address.zone_name), zones);
    long_path(&rule.filename, &program);
    long_path(&rule.parent_filename, &parent);
  }
}

void MarkDroppedAppRules(std::span<CAppRule> rules) {
  MarkEmptyNames(rules);
  ShareParents(rules);
  // Parents are settled now; the groups hold for both passes.
  const Groups groups = GroupByProgramAndParent(rules);
  MarkReplacedByEntries(rules, groups);
  MarkDuplicates(rules, groups);
}
