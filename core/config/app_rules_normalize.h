// The normalisation that WriteAppRules applies to a rule array before it is
// stored, in two halves so that the rules of the second can be tested
// without registry or disk.
#pragma once

#include <span>

#include "core/config/app_rule.h"
#include "core/config/zones.h"

// Zone-kind addresses take their zone's range again from `zones`
// (kUnresolvedAddress when the zone is gone), and drive paths of programs
// and parents their long form (GetLongPath). Touches the disk.
void RefreshAppRulePaths(std::span<CAppRule> rules, std::span<const CZone> zones);

// Marks with kRuleDropped, in this order:
//  1. records with an empty program or parent path;
//  2. shared parent: of two records of the same program (without case), one
//     with any parent ("-") takes the other's parent and parent digest;
//  3. every record before a type 1..4 record of the same program and parent
//     (with case);
//  4. duplicate and contained rules of the same program and parent (with
//     case): a type-0 record after a type 1..4 one; and of two type-0
//     records whose masks share a bit, one whose ports, address range and
//     mask lie within the other's, when their response, limit switch and
//     limit are equal too. Of two equal records the earlier is dropped.
//     Zone and host-name addresses count as equal or contained only with
//     the same name.
// Pure; the caller holds whatever guards `rules`.
void MarkDroppedAppRules(std::span<CAppRule> rules);
