// Rules that allow a program with any parent ("-") learn the parent that
// actually started it, when the engine asks (ParentInfoNeeded).
#pragma once

#include <cstdint>
#include <functional>

#include "core/wire/app_engine_records.h"
#include "core/wire/process_info_source.h"

// Asks `agent` for the process of the event and gives every rule of that
// program (compared without case) whose parent is "-" the process's parent
// path and digest. Nothing happens when the agent does not know the
// process or it has no parent: an empty parent would make the store drop
// the program's rules. The list is written back, and the change announced
// through `settings_changed` (1), only when a rule changed; the whole
// read-modify-write holds AppRulesLock. Engine read thread.
void GiveRulesTheirParent(const EngineEvent& event, CProcessInfoSource* agent,
                          const std::function<void(std::int32_t)>& settings_changed);
