// Command lines in the host platform's text form, as registry entries such
// as a file type's open command store them, and the lookup of a program by
// name along PATH.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a command line into arguments by the host platform's rules:
// blanks and tabs separate arguments outside double quotes; a double quote
// toggles quoting and is dropped; 2n backslashes before a quote give n
// backslashes, 2n+1 give n and a literal quote; other backslashes are
// literal. "\"C:\\App\\app.exe\" -x \"%1\"" -> {C:\App\app.exe, -x, %1}.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// The host path of a program: a Windows-form or absolute host path is
// mapped as it is (HostPathOf); a bare name is looked up in the folders of
// PATH. Empty when nothing executable is found.
std::filesystem::path FindProgram(std::string_view program);

}  // namespace platform
