// The changes a write makes to the mirror: recorded while its SQL runs,
// applied to a tree once the step stands, and listed as the keys they touch
// for the commit log. Plain data and functions; no lock. Internal to
// platform/registry.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/registry/key_tree.h"

namespace platform {

// One change to a tree.
struct TreeChange {
  enum Kind { kAddKey, kPutValue, kRemoveValue, kRemoveKey } kind;
  KeyNode key;          // kAddKey
  std::int64_t id = 0;  // the key of the other kinds
  StoredValue value;    // kPutValue; kRemoveValue uses value.name
};

// Applies `changes` to *tree in order.
void ApplyChanges(KeyTree* tree, const std::vector<TreeChange>& changes);

// Appends to *keys the keys that `changes`, applied to `before`, change
// (a key added or removed changes its parent too); may repeat keys.
void CollectTouchedKeys(const KeyTree& before, const std::vector<TreeChange>& changes,
                        std::vector<std::int64_t>* keys);

}  // namespace platform
