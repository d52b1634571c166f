// The SHA-1 digests of the rules that the configurator writes. It runs
// before the agent service exists, so it hashes the program files itself,
// with the console's CFileSha1: the digests equal the agent's and the
// console's for every file length, the final short block included.
#pragma once

#include <string_view>

#include "core/wire/agent_records.h"

// The SHA-1 of the file's content (Windows or host path); 20 zero bytes
// when the file cannot be opened or read to its end.
Sha1Digest HashFile(std::string_view path);

// QueryHashes' digests from HashFile; installed by the configurator with
// SetFileDigestProvider. "-" and names that are no file path ("System")
// get zeros.
void HashRuleFiles(const std::string& program, const std::string& parent, Sha1Digest* program_digest,
                   Sha1Digest* parent_digest);
