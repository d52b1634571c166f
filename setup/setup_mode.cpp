/*
 * Builds the tail from argv[1] on; without arguments it is empty.
 */
#include "setup/setup_mode.h"

std::string CommandLineTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}
