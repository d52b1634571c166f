// UTF-16LE bytes to UTF-8, for .reg files in the wide form. Part of rlxreg;
// a plain function without shared state, so any thread.
#pragma once

#include <string>
#include <string_view>

namespace rlxreg {

// Appends the UTF-8 form of the UTF-16LE `bytes` to *out; NUL code units
// become NUL bytes. False for an odd byte count or an unpaired surrogate.
bool Utf16LeToUtf8(std::string_view bytes, std::string* out);

}  // namespace rlxreg
