// The configuration an installation starts from: the settings of AppCtrl
// and NetCtrl, the two default network rules (allow all outgoing, deny all
// incoming), empty address and port lists, one zone per network adapter,
// and at the end of every install the learning state reset. Written under
// the product key in the formats the console and the engines read.
#pragma once

#include <cstdint>
#include <string_view>

// The value under the product key that marks a configuration an install
// completed: REG_DWORD 1, written by the install's very last step. Until it
// is there, the configuration is one that an install may have left half
// written (killed part-way), and the next install writes the defaults
// again. Removed with the product key (rollback, or an uninstall that
// removes the configuration).
inline constexpr char kInstallCompleteValue[] = "InstallComplete";

// Writes the defaults unless both AppCtrl and NetCtrl existed already and
// an install completed (kInstallCompleteValue): an install over a
// configuration that an install completed keeps every value the user
// changed since, while one over a half-written configuration completes it.
// False when nothing was written.
bool WriteDefaultSettings();

// Whether kInstallCompleteValue is stored (non-zero).
bool IsInstallComplete();
// Stores kInstallCompleteValue; the product key is created when missing.
void MarkInstallComplete();

// One zone per network adapter of the adapter information, in its order:
// "Local Area Network " (then "Local Area Network 2", ...) for every
// adapter that is not a dial-up one, "Internet " (then "Internet 2", ...)
// for the dial-up adapters (PPP, SLIP), whose range is their address with
// the mask 255.0.0.0. An adapter without an IPv4 address, or whose range
// would hold every address, gets no zone and takes no number, so no zone
// of 0.0.0.0 to 255.255.255.255 is made and none becomes the default. The
// zone of the first local-area adapter becomes AppCtrl DefaultZone. An
// adapter whose range is stored as a zone already adds nothing (an install
// over an existing configuration adds no zone twice); when it is the first
// local-area adapter, DefaultZone names that stored zone.
void CreateAdapterZones();

// Appends the zone `name` from `start` to `end` (host order) to
// AppCtrl\Zones. False when it could not be stored.
bool AddZone(std::uint32_t start, std::uint32_t end, std::string_view name);

// AppCtrl Mode, LearnMode and LearnStep to 0.
void ResetLearnMode();
