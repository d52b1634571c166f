// The allow rules for the system processes that need the network, chosen by
// the emulated Windows version (none before 5.0): the table both the
// install-time configurator and the console's first-run configuration use.
#pragma once

#include <string_view>

// Appends the system-process rules of the Windows version to the stored
// application rules and stores them (identical rules are kept once). The
// address is 0.0.0.0 to 255.255.255.255, or the zone `zone` when one is
// given. Digests come from CAppRule::QueryHashes (whatever digest
// provider the program installed).
void AddSystemProcessRules(const std::string_view* zone);
