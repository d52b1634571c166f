// Reads of one key's values in runs, and its sizes. Thread rules in
// node_values.h: no lock; the caller keeps the tree alive.
#include "platform/registry/node_values.h"

#include <algorithm>

namespace platform {
namespace {

// The index of the value named `name`, or values.size(). Names of a run of
// reads mostly come in the order the values were written: the value after
// the one found last (*next) is tried first.
inline std::size_t FindInRun(const ValueList::View& values, std::string_view name, std::size_t* next) {
  const std::size_t index = *next < values.size() && values.NameIs(*next, name) ? *next : values.Find(name);
  if (index < values.size()) *next = index + 1;
  return index;
}

}  // namespace

Status ReadNodeValues(const KeyNode* node, std::span<RegValueRead> reads) {
  if (node == nullptr) return kErrorKeyDeleted;
  const ValueList::View values(node->values);
  std::size_t next = 0;
  for (RegValueRead& read : reads) {
    read.status = node_values_detail::CopyValue(values, FindInRun(values, read.name, &next), &read.type,
                                                read.data, &read.size);
  }
  return kSuccess;
}

Status LendNodeValues(const KeyNode* node, std::span<RegValueRead> reads) {
  if (node == nullptr) return kErrorKeyDeleted;
  const ValueList::View values(node->values);
  std::size_t next = 0;
  for (RegValueRead& read : reads) {
    const std::size_t index = FindInRun(values, read.name, &next);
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

RegKeyInfo NodeInfo(const KeyNode& node) {
  RegKeyInfo result;
  result.sub_keys = static_cast<std::uint32_t>(node.children.size());
  for (const ChildList::Entry& child : node.children) {
    result.max_sub_key_length =
        std::max(result.max_sub_key_length, static_cast<std::uint32_t>(child.name.size()));
  }
  result.values = static_cast<std::uint32_t>(node.values.size());
  for (std::size_t i = 0; i < node.values.size(); ++i) {
    const ValueList::Ref value = node.values[i];
    result.max_value_name_length =
        std::max(result.max_value_name_length, static_cast<std::uint32_t>(value.name.size()));
    result.max_value_length =
        std::max(result.max_value_length, static_cast<std::uint32_t>(value.data.size()));
  }
  result.security_descriptor_length = static_cast<std::uint32_t>(node.security.size());
  return result;
}

}  // namespace platform
