// The keys a Windows machine has in HKEY_LOCAL_MACHINE before any program
// is installed, as far as installers of this kind read or extend them: the
// TCP/IP and NDIS driver services, the load-order list of the PNP_TDI
// group and the per-machine Run key. A new prefix's local-machine hive
// starts with them, so an installation on a fresh prefix meets what it
// meets on a fresh machine. The list is documented in COVERAGE.md.
// Called by the table of open hives while it holds its lock, before the
// hive is handed out. Internal to platform/registry.
#pragma once

#include "platform/base/status.h"

namespace platform {

class Hive;

// Writes the base keys into `hive` in one commit: keys are created when
// missing and a value is written only when the key does not hold it yet,
// so seeding a hive twice (two processes opening a new prefix at once)
// changes nothing the first seeding or a later program wrote.
Status SeedBaseRegistry(Hive& hive);

}  // namespace platform
