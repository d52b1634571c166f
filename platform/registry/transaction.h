// A scope that makes every registry write of the calling thread to one
// hive a single atomic, durable commit:
//
//   Transaction txn(RegRoot::kLocalMachine);
//   list.DeleteTree("");  ... write the new entries ...
//   if (txn.Commit() != kSuccess) { ... nothing was written ... }
//
// Between construction and Commit(), writes through any handle of that
// hive on this thread go into the transaction, and reads on this thread
// see them; other threads and processes see the state before until the
// commit, then all of it. Leaving the scope without Commit() rolls
// everything back. A scope opened while the thread already has one on the
// hive joins it: only the outermost Commit() commits, and an inner scope
// that ends without Commit() makes the outer Commit() fail with
// kErrorOperationAborted (nothing written).
//
// While a transaction is open, writes to the hive from other threads of
// this process wait for it to end, and writers in other processes wait on
// the database; both give up with kErrorTimeout after about ten seconds.
// So keep transactions short, and never wait inside one for another
// thread that writes to the same hive.
//
// Use the object only on the thread that created it.
#pragma once

#include <memory>

#include "platform/base/status.h"
#include "platform/registry/registry_types.h"

namespace platform {

class Hive;

class Transaction {
 public:
  explicit Transaction(RegRoot root);
  ~Transaction();  // rolls back unless committed
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // kSuccess when the transaction began (or joined one); otherwise why not
  // (kErrorTimeout, kErrorBadDb, ...), and writes are not grouped.
  Status status() const { return status_; }

  // Commits (outermost scope) or hands over to the outer scope. After the
  // call the scope is finished either way; a failed commit wrote nothing.
  Status Commit();

 private:
  std::shared_ptr<Hive> hive_;
  Status status_ = kSuccess;
  bool finished_ = false;
};

}  // namespace platform
