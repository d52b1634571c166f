// The block of packed key nodes: one private mapping, aligned to the huge
// page size and marked for huge pages. Thread rules in node_block.h.
#include "platform/registry/node_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

NodeBlock::NodeBlock(std::size_t bytes) {
  // One huge page more than needed, so that the block can start on a huge
  // page boundary; the memory a block never touches costs nothing.
  mapped_ = RoundUp(bytes, NodeBlock::kAlign) + kHugePage;
  mapping_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) {
    mapping_ = nullptr;
    throw std::bad_alloc();
  }
  const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
  next_ = static_cast<std::byte*>(mapping_) + (RoundUp(start, kHugePage) - start);
  end_ = next_ + RoundUp(bytes, NodeBlock::kAlign);
  // Advice only: without huge pages the block works as well.
  madvise(next_, static_cast<std::size_t>(end_ - next_), MADV_HUGEPAGE);
}

NodeBlock::~NodeBlock() {
  if (mapping_ != nullptr) munmap(mapping_, mapped_);
}

void* NodeBlock::Take(std::size_t bytes) {
  bytes = RoundUp(bytes, NodeBlock::kAlign);
  if (static_cast<std::size_t>(end_ - next_) < bytes) return nullptr;
  void* at = next_;
  next_ += bytes;
  return at;
}

}  // namespace platform
