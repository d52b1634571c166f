// PumpMessages: lets the user-interface thread answer what is waiting
// (redraws, input, timers) in the middle of long work on it, under the busy
// cursor. Never blocks. A quit request seen meanwhile stays pending, so the
// loops around the caller still end. UI thread only.
#pragma once

void PumpMessages();
