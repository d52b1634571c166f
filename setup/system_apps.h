// Allow rules for the system processes that need the network, so that the
// computer keeps working after installation; chosen by the emulated
// Windows version (none before 5.0).
#pragma once

// Appends the six system-process rules of the Windows version to the
// stored application rules and stores them (identical rules are kept
// once). Digests come from QueryHashes (the configurator's file hashing).
void AddSystemApps();
