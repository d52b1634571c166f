// The transaction scope: begins, commits or rolls back the calling
// thread's transaction on the hive. Thread rules in transaction.h: the
// thread that made it.
#include "platform/registry/transaction.h"

#include "platform/registry/hive.h"
#include "platform/registry/hive_table.h"

namespace platform {

Transaction::Transaction(RegRoot root) {
  status_ = OpenHive(root, &hive_);
  if (status_ == kSuccess) status_ = hive_->BeginTransaction();
  finished_ = status_ != kSuccess;
}

Transaction::~Transaction() {
  if (!finished_) hive_->EndTransaction(false);
}

Status Transaction::Commit() {
  if (finished_) return status_ == kSuccess ? kErrorInvalidParameter : status_;
  finished_ = true;
  return hive_->EndTransaction(true);
}

}  // namespace platform
