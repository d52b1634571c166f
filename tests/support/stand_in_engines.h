// The stand-in engines running inside the test process, on the sockets of a
// fresh temporary prefix, for the lifetime of one test.
#pragma once

#include "sim/engines.h"
#include "tests/support/temp_prefix.h"

namespace rlx_test {

class ScopedStandInEngines {
 public:
  // Starts every part (application engine, network engine, agent, control
  // socket); a failure fails the test.
  explicit ScopedStandInEngines(const sim::EnginesOptions& options = {});
  ~ScopedStandInEngines();
  ScopedStandInEngines(const ScopedStandInEngines&) = delete;
  ScopedStandInEngines& operator=(const ScopedStandInEngines&) = delete;

  sim::Engines& engines() { return engines_; }
  const ScopedTempPrefix& prefix() const { return prefix_; }

 private:
  ScopedTempPrefix prefix_;
  sim::Engines engines_;
};

}  // namespace rlx_test
