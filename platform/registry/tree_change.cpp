// Applying a write's changes to a tree, and the keys they touch. No lock:
// the caller owns the tree it changes (see tree_change.h).
#include "platform/registry/tree_change.h"

namespace platform {

void ApplyChanges(KeyTree* tree, const std::vector<TreeChange>& changes) {
  for (const TreeChange& change : changes) {
    switch (change.kind) {
      case TreeChange::kAddKey:
        tree->AddKey(change.key);
        break;
      case TreeChange::kPutValue:
        tree->PutValue(change.id, change.value);
        break;
      case TreeChange::kRemoveValue:
        tree->RemoveValue(change.id, change.value.name);
        break;
      case TreeChange::kRemoveKey:
        tree->RemoveKey(change.id);
        break;
    }
  }
}

void CollectTouchedKeys(const KeyTree& before, const std::vector<TreeChange>& changes,
                        std::vector<std::int64_t>* keys) {
  for (const TreeChange& change : changes) {
    switch (change.kind) {
      case TreeChange::kAddKey:
        keys->push_back(change.key.id);
        keys->push_back(change.key.parent);
        break;
      case TreeChange::kPutValue:
      case TreeChange::kRemoveValue:
        keys->push_back(change.id);
        break;
      case TreeChange::kRemoveKey:
        keys->push_back(change.id);
        if (const KeyNode* node = before.Find(change.id)) keys->push_back(node->parent);
        break;
    }
  }
}

}  // namespace platform
