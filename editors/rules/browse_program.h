// The open-file chooser of the rule editors: programs, libraries and
// drivers (the patterns matched without case), hidden files shown, existing
// files only, starting at `initial_path`. The chosen file as a Windows-form
// path ("Z:\..." for a host file outside the prefix's drives), or "" when
// the user cancelled. UI thread only.
#pragma once

#include <string>

#include "platform/ui/ui_types.h"

std::string BrowseProgram(platform::ui::Hwnd owner, const std::string& initial_path);
