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
