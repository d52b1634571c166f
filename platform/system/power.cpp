/*
 * Writes one line to stderr and answers false, changing nothing.
 */
#include "platform/system/power.h"

#include <cstdio>

namespace platform {

bool RequestSystemRestart() {
  std::fprintf(stderr, "power: a restart of the machine was asked for; the host is not restarted\n");
  return false;
}

}  // namespace platform
