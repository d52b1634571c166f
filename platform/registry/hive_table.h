// The process-wide table of open hives: each hive is opened on first use,
// a new prefix's local-machine hive is seeded with the base keys, and the
// hive is kept for the life of the process. Internal to platform/registry.
//
// Thread rules: any thread; the table's own lock is held while a hive is
// looked up or opened (and seeded), and is never taken by a hive.
#pragma once

#include <memory>

#include "platform/base/status.h"
#include "platform/registry/registry_types.h"

namespace platform {

class Hive;

// The hive of `root` in the current prefix, opened on first use and kept
// for the life of the process (a forked child opens its own).
Status OpenHive(RegRoot root, std::shared_ptr<Hive>* out);

}  // namespace platform
