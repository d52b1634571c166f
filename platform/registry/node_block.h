// One block of memory that many key nodes are packed into, one after the
// other, when a tree is loaded whole or a commit packs many keys: a reader
// walking a list finds its keys in adjacent memory, and a block of
// megabytes is backed by huge pages where the system allows it, so a walk
// over a list larger than the caches does not also miss the address
// translation cache at every few keys. Not thread-safe itself: nodes are
// packed under the hive's lock; the block is freed with its last node.
// Internal to platform/registry.
#pragma once

#include <cstddef>

namespace platform {

class NodeBlock {
 public:
  // Packs of fewer bytes are not worth a block of their own: their nodes
  // are allocated one by one.
  static constexpr std::size_t kMinBytes = std::size_t{2} << 20;
  // Take hands out multiples of this, aligned to it.
  static constexpr std::size_t kAlign = 16;

  // Room for `bytes`; throws std::bad_alloc when the memory cannot be had.
  explicit NodeBlock(std::size_t bytes);
  ~NodeBlock();
  NodeBlock(const NodeBlock&) = delete;
  NodeBlock& operator=(const NodeBlock&) = delete;

  // The next `bytes` of the block (rounded up to kAlign), or nullptr when
  // it is full.
  void* Take(std::size_t bytes);

 private:
  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
};

}  // namespace platform
