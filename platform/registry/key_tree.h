// The in-memory mirror of one hive: every key with its values, linked by
// id. Copying a tree is cheap: the copies share their nodes, and a change
// to a node shared with another tree copies that node first. So a tree
// handed to readers stays as it was while writers change a copy. A tree is
// not thread-safe itself; the hive serialises all copying and changing.
// Internal to platform/registry.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/status.h"
#include "platform/registry/registry_types.h"

namespace platform {

// Names compare without ASCII case; everything else byte by byte.
// Inline: it sits on the path of every value read.
inline bool RegNameEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  // Names are nearly always spelled the same way: skip equal 8-byte runs.
  for (; i + 8 <= a.size(); i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  for (; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}
std::string RegNameFold(std::string_view name);

struct RegNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

struct StoredValue {
  std::string name;  // as first written
  RegType type = kRegNone;
  std::string data;        // the exact bytes
  std::int64_t order = 0;  // enumeration order within the key
};

struct KeyNode {
  std::int64_t id = 0;
  std::int64_t parent = 0;  // 0 for the hive's root
  std::string name;         // as created
  std::string security;     // self-relative descriptor bytes, empty if none
  std::map<std::string, std::int64_t, RegNameLess> children;
  std::vector<StoredValue> values;  // in `order`

  const StoredValue* FindValue(std::string_view value_name) const {
    for (const StoredValue& value : values) {
      if (value.name.size() == value_name.size() && RegNameEqual(value.name, value_name)) return &value;
    }
    return nullptr;
  }
};

// Splits "a\b\c" into its components. A single trailing backslash is
// allowed; empty components, and components longer than
// kRegMaxKeyNameLength, give kErrorInvalidParameter.
Status SplitKeyPath(std::string_view path, std::vector<std::string_view>* parts);

class KeyTree {
 public:
  std::int64_t root_id() const { return root_id_; }
  void set_root_id(std::int64_t id) { root_id_ = id; }
  // The number of the hive's last commit this tree reflects (0: none yet).
  std::int64_t seq() const { return seq_; }
  void set_seq(std::int64_t seq) { seq_ = seq; }

  const KeyNode* Find(std::int64_t id) const;
  // The node reached from `from` through `parts`, or nullptr.
  const KeyNode* Walk(std::int64_t from, const std::vector<std::string_view>& parts) const;
  // Ids of `id` and everything below it.
  void CollectSubtree(std::int64_t id, std::vector<std::int64_t>* ids) const;
  std::size_t size() const { return nodes_.size(); }

  // The changes below are idempotent: applying one twice, or to a tree
  // that already holds it, leaves the same tree.
  void AddKey(const KeyNode& node);                           // node without children or values
  void PutValue(std::int64_t key, const StoredValue& value);  // replaces by name
  void RemoveValue(std::int64_t key, std::string_view value_name);
  void RemoveKey(std::int64_t id);  // and everything below it
  // Replaces the key with `node` as read from the database, children and
  // values included (catching up with another process's commit).
  void SetKey(KeyNode node);

  // For loading: link every node to its parent once all are added.
  std::unordered_map<std::int64_t, std::shared_ptr<KeyNode>>& nodes() { return nodes_; }

 private:
  // The node to change, copied first when another tree shares it.
  KeyNode* Mutable(std::int64_t id);

  std::int64_t root_id_ = 0;
  std::int64_t seq_ = 0;
  std::unordered_map<std::int64_t, std::shared_ptr<KeyNode>> nodes_;
};

}  // namespace platform
