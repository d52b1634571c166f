// The sizes of one key. Thread rules in node_values.h: no lock; the
// caller keeps the tree alive.
#include "platform/registry/node_values.h"

#include <algorithm>

namespace platform {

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
