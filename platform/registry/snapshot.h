// A scope that pins the calling thread's view of one hive, so that a reader
// that makes many calls (a store reading a whole list: its count, then each
// entry key and its values) sees one committed state from start to end,
// never part of the state before another thread's or process's commit and
// part after it:
//
//   ReadSnapshot snapshot(RegRoot::kLocalMachine);
//   ... open keys, query values, enumerate ...
//
// Reads on this thread answer from the state committed when the outermost
// snapshot began; nested snapshots join it. A transaction of the thread
// still sees its own writes. Writes outside a transaction go through as
// usual but are not seen by this thread's reads until the snapshot ends, so
// a scope that reads and then rewrites should not keep a snapshot across
// the write. Use the object only on the thread that created it.
#pragma once

#include <memory>

#include "platform/base/status.h"
#include "platform/registry/registry_types.h"

namespace platform {

class Hive;

class ReadSnapshot {
 public:
  explicit ReadSnapshot(RegRoot root);
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  // kSuccess when the view is pinned; otherwise reads go on unpinned.
  Status status() const { return status_; }

 private:
  std::shared_ptr<Hive> hive_;
  Status status_ = kSuccess;
};

}  // namespace platform
