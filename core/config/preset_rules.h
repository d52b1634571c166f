// The learning wizard's preset rules: allow rules for the selected
// executables of the known programs that the search found.
#pragma once

#include <string_view>

#include "core/config/config_notify.h"

// For every selected executable of the found entries of KnownAppTable, in
// table order, adds one application rule per preset port rule: type 0 for
// the program at found folder + "\" + file name (no "\" added when the
// folder ends with "\" or "/"), any parent, the row's protocol mask and
// ports, allow, no connection limit; the address is the zone
// `default_zone` (the application object's DefaultZone) for rows of kind 0
// or 1 and 0.0.0.0 to 255.255.255.255 for kind 2. The digests come from the
// agent (zero when it does not answer). The rules are appended to the
// stored ones and stored together, so rules that the store finds identical
// or covered are kept once. Then notify.settings_changed(1) and
// notify.app_rules_changed. Nothing is reported: a store that cannot be
// written is skipped. User-interface thread, after the search has ended;
// waits for the agent before it takes the rule store's lock.
void CreatePresetRules(std::string_view default_zone, const ConfigNotify& notify);
