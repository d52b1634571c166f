#include "core/config/app_rules_normalize.h"

#include <string>

#include "platform/base/crt.h"

namespace {

bool IsDrivePath(const std::string& path) { return path.size() > 2 && path[1] == ':'; }

bool IsWholeEntry(std::uint8_t type) { return type >= kRuleTrusted && type <= kRuleTimes; }

bool AnyParent(const std::string& parent) { return !parent.empty() && parent[0] == '-'; }

bool SameProgramAndParent(const CAppRule& a, const CAppRule& b) {
  return a.filename == b.filename && a.parent_filename == b.parent_filename;
}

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

void MarkEmptyNames(std::span<CAppRule> rules) {
  for (CAppRule& rule : rules)
    if (rule.filename.empty() || rule.parent_filename.empty()) rule.type = kRuleDropped;
}

void ShareParents(std::span<CAppRule> rules) {
  for (std::size_t s = rules.size(); s-- > 1;) {
    if (rules[s].type == kRuleDropped) continue;
    for (std::size_t k = 0; k < s; ++k) {
      CAppRule& earlier = rules[k];
      CAppRule& later = rules[s];
      if (earlier.type == kRuleDropped || !platform::EqualsNoCase(earlier.filename, later.filename)) continue;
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

void MarkReplacedByEntries(std::span<CAppRule> rules) {
  for (std::size_t s = rules.size(); s-- > 1;) {
    if (!IsWholeEntry(rules[s].type)) continue;
    for (std::size_t k = 0; k < s; ++k)
      if (SameProgramAndParent(rules[k], rules[s])) rules[k].type = kRuleDropped;
  }
}

void MarkDuplicates(std::span<CAppRule> rules) {
  for (std::size_t s = rules.size(); s-- > 1;) {
    CAppRule& later = rules[s];
    if (later.type != kRuleList) continue;
    for (std::size_t k = 0; k < s; ++k) {
      CAppRule& earlier = rules[k];
      if (!SameProgramAndParent(earlier, later)) continue;
      if (IsWholeEntry(earlier.type)) {
        later.type = kRuleDropped;
        break;
      }
      if (!earlier.protocol.Intersects(later.protocol)) continue;
      const bool same_place = earlier.ports.IsEqual(later.ports) &&
                              SameAddressName(earlier.address, later.address) &&
                              earlier.address.IsSameRange(later.address);
      if (same_place) {
        // Of two rules for the same place, the one with fewer protocol bits
        // goes, the earlier one when the masks are equal; a rule that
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

}  // namespace

void RefreshAppRulePaths(std::span<CAppRule> rules, std::span<const CZone> zones) {
  for (CAppRule& rule : rules) {
    if (rule.address.kind == kAddrZone) rule.address.SetZone(std::string(rule.address.zone_name), zones);
    if (IsDrivePath(rule.filename)) rule.filename = GetLongPath(rule.filename);
    if (IsDrivePath(rule.parent_filename)) rule.parent_filename = GetLongPath(rule.parent_filename);
  }
}

void MarkDroppedAppRules(std::span<CAppRule> rules) {
  MarkEmptyNames(rules);
  ShareParents(rules);
  MarkReplacedByEntries(rules);
  MarkDuplicates(rules);
}
