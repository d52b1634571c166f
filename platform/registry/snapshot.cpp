// The read snapshot scope: pins the calling thread's view of the hive for
// its lifetime. Thread rules in snapshot.h: the thread that made it.
#include "platform/registry/snapshot.h"

#include "platform/registry/hive.h"
#include "platform/registry/hive_table.h"

namespace platform {

ReadSnapshot::ReadSnapshot(RegRoot root) {
  status_ = OpenHive(root, &hive_);
  if (status_ == kSuccess) status_ = hive_->BeginSnapshot();
}

ReadSnapshot::~ReadSnapshot() {
  if (status_ == kSuccess) hive_->EndSnapshot();
}

}  // namespace platform
