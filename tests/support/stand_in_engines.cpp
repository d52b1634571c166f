/*
 * The prefix member is built before the engines start and is removed only after the destructor has
 * stopped them.
 */
#include "tests/support/stand_in_engines.h"

#include <gtest/gtest.h>

namespace rlx_test {

ScopedStandInEngines::ScopedStandInEngines(const sim::EnginesOptions& options) {
  std::string error;
  if (engines_.Start(options, &error) != platform::kSuccess) ADD_FAILURE() << error;
}

ScopedStandInEngines::~ScopedStandInEngines() { engines_.Stop(); }

}  // namespace rlx_test
