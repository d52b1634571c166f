// SHA-1 (FIPS 180-1) of a file, for the stand-in agent's digests. The
// stand-in keeps its own small implementation because it uses nothing of
// the console's core beyond the record layouts.
#pragma once

#include <filesystem>

#include "core/wire/agent_records.h"

namespace sim {

// The digest of the file at the host path `path`; false when it cannot be
// opened or read to its end.
bool Sha1OfFile(const std::filesystem::path& path, Sha1Digest* digest);

}  // namespace sim
