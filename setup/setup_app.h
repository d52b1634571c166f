// The configurator's run: the install with its progress dialog, or the
// uninstall and rollback, which show no window apart from one question.
#pragma once

#include <string_view>

#include "setup/setup_mode.h"

// Runs `mode` for the installation in `program_folder` (Windows form, with
// its trailing backslash). The toolkit must be running (the dialog and the
// uninstall's question). Reports nothing: the installer learns nothing
// from the configurator.
void RunSetup(SetupMode mode, std::string_view program_folder);
