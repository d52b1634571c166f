// How the Settings sheet edits one zone: the zone dialog, handed in by
// the program that builds the sheet.
#pragma once

#include <functional>

#include "core/config/zones.h"
#include "platform/ui/window.h"

// Shows the zone dialog on `zone` (a new zone when its name is empty)
// modally over `owner`; true when the user pressed OK, with `zone` holding
// the result, which the dialog has stored already (a new entry of the
// zone store, also for an edited zone).
using ZoneEditor = std::function<bool(CZone& zone, platform::ui::Window* owner)>;
