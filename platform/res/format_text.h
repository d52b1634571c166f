// Insertion of arguments into message texts of the string table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::res {

// Replaces each "%1".."%9" in `pattern` with args[0]..args[8]; an argument
// that is not given becomes "". Only one digit is read ("%10" is args[0]
// followed by "0"). A "%" not followed by 1..9 stays as it is, so "%%",
// "%0" and a trailing "%" are copied unchanged. Arguments are inserted
// verbatim and never scanned again. Pure function.
std::string FormatText(std::string_view pattern, const std::vector<std::string>& args);

}  // namespace platform::res
