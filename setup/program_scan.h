// The installation-time search for well-known programs: the configurator's
// own table of them, the scan that fills their found folders, and the
// preset allow rules for what it found.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/known_apps.h"

// The configurator's 14 known programs in their fixed order, built on first
// use. The scan thread writes the found folders; the user-interface thread
// reads them only after the scan has ended.
std::vector<KnownAppEntry>& SetupKnownAppTable();

// Empties every found folder of the table (and the selected flags).
void ClearSetupKnownAppsFound();

// The scan: the entries with a "windows" or "system32" hint are looked for
// in that folder; then the "Program Files" folder of every fixed drive of
// the drive map is walked. Calls `done` at the end (the dialog posts its
// message from it). Runs on its own thread.
void ScanForKnownApps(const std::function<void()>& done);

// Walks `folder` (Windows form, ending with "\") with WalkFolders and hands
// every file to MarkKnownAppFound. Besides the walk's own rules (no links,
// no other file systems, unreadable folders skipped), a sub-folder that
// lies on another drive of the map (a drive whose host folder is inside
// this one) is not entered.
void ScanDirectory(const std::string& folder);

// Every entry not found yet whose first executable is `name` (without
// case) is found in `folder`; the first folder met wins.
void MarkKnownAppFound(const std::string& folder, std::string_view name);

// Adds one allow rule per preset rule of every executable of every found
// entry: the found folder + executable name, any parent, the rule's mask
// and ports, the address 0.0.0.0 to 255.255.255.255 for rules of kind 2
// (any) and the single address 0.0.0.0 otherwise; digests by QueryHashes.
// Appended to the stored rules and stored together; the list is written
// also when nothing was found, so an install always leaves AppCtrl\Apps
// with its Num (0 on a computer without system-process rules).
void CreatePresetRules(std::vector<KnownAppEntry>& table);
