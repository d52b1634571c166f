/*
 * Supplies the read and write error texts through emplace, which leaves an entry already in the
 * table untouched.
 */
#include "core/engine/engine_strings.h"

void AddEngineStrings(std::map<std::uint32_t, std::string>* table) {
  table->emplace(
      kStrEngineReadError,
      "Could not read from the Norvane Application Engine.\nError: %1\nPlease reboot your system.");
  table->emplace(kStrEngineWriteError,
                 "Could not write to the Norvane Application Engine.\nError: %1\nPlease reboot your system.");
}
