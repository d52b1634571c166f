// The learning wizard's preset rules: allow rules for the selected
// executables of the known programs that the search found.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_rule.h"
#include "core/config/config_notify.h"
#include "core/config/known_apps.h"

// The program path of executable `file_name` found in `folder`: a "\"
// between them unless the folder already ends with "\" or "/".
std::string PresetProgramPath(const std::string& folder, const std::string& file_name);

// Appends to *added one allow rule per row of `presets` for `program` (its
// type, paths and digests already set): the row's protocol mask and ports,
// no connection limit, no expiry; rows of kind 2 take 0.0.0.0 to
// 255.255.255.255, other rows the zone `zone` when it is given and
// otherwise keep `program`'s address.
void AddPresetRules(const CAppRule& program, std::span<const PresetPortRule> presets, const std::string_view* zone,
                    std::vector<CAppRule>* added);

// For every selected executable of the found entries of KnownAppTable, in
// table order, adds one application rule per preset port rule: type 0 for
// the program at found folder + "\" + file name (no "\" added when the
// folder ends with "\" or "/"), any parent, the row's protocol mask and
// ports, allow, no connection limit; the address is the zone
// `default_zone` (the application object's DefaultZone) for rows of kind 0
// or 1 and 0.0.0.0 to 255.255.255.255 for kind 2. The digests come from the
// agent (zero when it does not answer). The rules are appended to the
// stored ones and stored together, so rules that the store finds identical
// or covered are kept once (AppendAppRules), and once stored announced
// through `notify`. Nothing is reported: a store that cannot be written is
// skipped. User-interface thread, after the search has ended;
// waits for the agent before it takes the rule store's lock.
void CreatePresetRules(std::string_view default_zone, const ConfigNotify& notify);
