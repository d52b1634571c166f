// Every text of the core's string-table entries, in one call: a program
// adds them to its own string table before it installs its resources, so
// that no core module finds its text missing.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Adds the texts of the configuration records (config_strings.h), of the
// engine link (engine_strings.h), of the application prompt's display
// (prompt_strings.h) and of the utilities to `table`. An id
// that `table` already holds keeps its text there, so a program's own
// string table wins.
void AddCoreStrings(std::map<std::uint32_t, std::string>* table);
