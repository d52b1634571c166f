// Shared by the rule editors' page tests.
#pragma once

#include <string>

#include "core/wire/agent_records.h"

namespace rlx_test {

// Turns of the message loop a page test waits for its page at most.
constexpr int kMaxTurns = 20000;

// A digest function for programs that do not exist on disk: no digests.
inline void NoDigests(const std::string&, const std::string&, Sha1Digest* program, Sha1Digest* parent) {
  *program = {};
  *parent = {};
}

}  // namespace rlx_test
