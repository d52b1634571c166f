#include "platform/fs/folder_walk.h"

namespace platform {
namespace {

// One folder of the walk: its entries and the next one to look at.
struct Frame {
  std::string folder;
  std::vector<DirEntry> entries;
  std::size_t next = 0;
};

FolderSource& Source() {
  static FolderSource source;
  return source;
}

}  // namespace

const FolderSource& CurrentFolderSource() { return Source(); }

ScopedFolderSource::ScopedFolderSource(FolderSource source) : previous_(std::move(Source())) {
  Source() = std::move(source);
}

ScopedFolderSource::~ScopedFolderSource() { Source() = std::move(previous_); }

void WalkFolders(const std::string& root, const std::atomic<bool>& stop, const FolderVisitor& visitor) {
  const FolderSource& source = CurrentFolderSource();
  if (root.empty() || stop.load()) return;
  const char separator = root.back();
  std::uint64_t root_device = 0;
  if (source.device(root, &root_device) != kSuccess) return;

  std::vector<Frame> stack;
  auto push = [&](const std::string& folder) {
    if (visitor.on_folder) visitor.on_folder(folder);
    Frame frame;
    frame.folder = folder;
    // A folder that cannot be listed is skipped like an empty one.
    if (source.list(folder, &frame.entries) != kSuccess) return;
    stack.push_back(std::move(frame));
  };
  push(root);
  while (!stack.empty()) {
    if (stop.load()) return;
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const DirEntry& entry = top.entries[top.next++];
    if (entry.kind == EntryKind::kFile) {
      if (visitor.on_file) visitor.on_file(top.folder, entry.name);
    } else if (entry.kind == EntryKind::kDirectory && entry.device == root_device) {
      std::string sub_folder = top.folder + entry.name + separator;
      // `top` is not used after the push, which may move the frames.
      if (!visitor.enter || visitor.enter(sub_folder)) push(sub_folder);
    }
    // Links, devices, and folders of other file systems are left alone.
  }
}

}  // namespace platform
