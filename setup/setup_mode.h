// The configurator's command line: one word, compared with case against
// the whole command-line tail.
#pragma once

#include <string>
#include <string_view>

enum class SetupMode { kNone = 0, kInstall = 1, kUninstall = 2, kRollback = 3 };

// "-install", "-uninstall" or "-rollback" exactly; anything else, nothing
// included, is kNone.
SetupMode ParseSetupMode(std::string_view tail);

// The command-line tail of argv: the arguments after the program name
// joined by single blanks, so "-install extra" is not "-install".
std::string CommandLineTail(int argc, const char* const* argv);
