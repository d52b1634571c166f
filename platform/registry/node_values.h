// Reads of one key of the mirror: its values into callers' buffers, as the
// value queries report them, and its sizes. Functions of a node alone;
// they take no lock, so the caller keeps the node's tree alive (a pinned
// or published tree never changes). The search hints are per thread.
// Internal to platform/registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/base/status.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/registry_types.h"

namespace platform {

namespace node_values_detail {

// The index of the value of `node` named `name`, or values.size().
// Readers read a key's values in runs, mostly in the order they were
// written: the value after the one this thread found last in the same node
// is tried first.
inline std::size_t FindValueHinted(const KeyNode* node, std::string_view name) {
  thread_local const KeyNode* hint_node = nullptr;
  thread_local std::size_t hint_next = 0;
  const ValueList::View values(node->values);
  if (hint_node == node) {
    // The next value, then the same one again (a size query and a read).
    const std::size_t next = hint_next;
    if (next < values.size() && values.NameIs(next, name)) {
      hint_next = next + 1;
      return next;
    }
    if (next - 1 < values.size() && values.NameIs(next - 1, name)) return next - 1;
  }
  const std::size_t found = values.Find(name);
  if (found < values.size()) {
    hint_node = node;
    hint_next = found + 1;
  }
  return found;
}

// Value `index` of `values` into the caller's buffer, as QueryValue
// reports it.
inline Status CopyValue(const ValueList::View& values, std::size_t index, RegType* type, void* data,
                        std::uint32_t* size) {
  if (index == values.size()) return kErrorFileNotFound;
  const ValueList::Ref value = values[index];
  std::uint32_t needed = static_cast<std::uint32_t>(value.data.size());
  if (type != nullptr) *type = value.type;
  if (data != nullptr) {
    if (*size < needed) {
      *size = needed;
      return kErrorMoreData;
    }
    if (needed == 4) {
      std::memcpy(data, value.data.data(), 4);  // the DWORD read, without a library call
    } else if (needed != 0) {
      std::memcpy(data, value.data.data(), needed);
    }
  }
  if (size != nullptr) *size = needed;
  return kSuccess;
}

// The index of the value named `name`, or values.size(). Names of a run of
// reads mostly come in the order the values were written: the value after
// the one found last (*next) is tried first.
inline std::size_t FindInRun(const ValueList::View& values, std::string_view name, std::size_t* next) {
  const std::size_t index = *next < values.size() && values.NameIs(*next, name) ? *next : values.Find(name);
  if (index < values.size()) *next = index + 1;
  return index;
}

}  // namespace node_values_detail

// The value `name` of `node` (null: a deleted key), as RegKey::QueryValue
// reports it. Inline: the hot read of the system.
inline Status ReadNodeValue(const KeyNode* node, std::string_view name, RegType* type, void* data,
                            std::uint32_t* size) {
  if (node == nullptr) return kErrorKeyDeleted;
  return node_values_detail::CopyValue(ValueList::View(node->values),
                                       node_values_detail::FindValueHinted(node, name), type, data, size);
}

// Each of `reads` from `node` (null: a deleted key), as RegKey::QueryValues
// reports them.
inline Status ReadNodeValues(const KeyNode* node, std::span<RegValueRead> reads) {
  if (node == nullptr) return kErrorKeyDeleted;
  const ValueList::View values(node->values);
  std::size_t next = 0;
  for (RegValueRead& read : reads) {
    const std::size_t index = node_values_detail::FindInRun(values, read.name, &next);
    read.status = node_values_detail::CopyValue(values, index, &read.type, read.data, &read.size);
  }
  return kSuccess;
}

// Each of `reads` from `node` (null: a deleted key) by its bytes in the
// node, as RegKey::QueryValuesInPlace reports them; the node's tree must
// outlive the caller's use of them.
inline Status LendNodeValues(const KeyNode* node, std::span<RegValueRead> reads) {
  if (node == nullptr) return kErrorKeyDeleted;
  const ValueList::View values(node->values);
  std::size_t next = 0;
  for (RegValueRead& read : reads) {
    const std::size_t index = node_values_detail::FindInRun(values, read.name, &next);
    if (index == values.size()) {
      read.status = kErrorFileNotFound;
      continue;
    }
    const std::string_view data = values.DataOf(index);
    read.type = values.TypeOf(index);
    read.in_place = data;
    read.size = static_cast<std::uint32_t>(data.size());
    read.status = kSuccess;
  }
  return kSuccess;
}

// The counts and longest sizes of `node`, as RegKey::QueryInfo reports them.
RegKeyInfo NodeInfo(const KeyNode& node);

}  // namespace platform
