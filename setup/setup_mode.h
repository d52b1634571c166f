// The configurator's modes and the command-line tail they are read from
// (the words themselves are setup_command.h).
#pragma once

#include <string>

enum class SetupMode { kNone = 0, kInstall = 1, kUninstall = 2, kRollback = 3 };

// The command-line tail of argv: the arguments after the program name
// joined by single blanks, so "-install extra" is not "-install".
std::string CommandLineTail(int argc, const char* const* argv);
