// Path texts shown and compared by the console.
#pragma once

#include <string>
#include <string_view>

#include "platform/fs/win_path.h"

// The text after the last "\" or "/" (whichever is later), or the whole text
// when neither occurs: "C:\Program Files\App\app.exe" -> "app.exe".
inline std::string GetFileNameFromPath(std::string_view path) {
  return std::string(platform::WinFileName(path));
}
