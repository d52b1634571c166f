// The walk behind RegKey::WalkTree: a key and every key below it read
// straight from the hive's database, depth first, in one read transaction
// on a read-only connection of the walk's own. It holds one key's row at a
// time plus the sub-key lists of the keys on the current path, so its
// memory does not grow with the hive, and it takes no lock of the hive:
// any thread may walk while others read and write. Internal to
// platform/registry.
#pragma once

#include <cstdint>

#include "platform/base/status.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/reg_key.h"

namespace platform {

// Walks the key `key` of the hive in `file` (see RegKey::WalkTree for the
// order and the statuses). Failures of the file are reported as the
// hive's others are (HiveFile::Fail).
Status WalkStoredTree(const HiveFile& file, std::int64_t key, KeyWalkVisitor* visitor);

}  // namespace platform
