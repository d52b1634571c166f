// The adapter watcher: AdapterWatchThread reads the computer's adapters,
// posts their text to the main dialog (WM_ADAPTERS_CHANGED with an
// AdapterTextPayload, the handler's own copy), waits until an IPv4 address
// of the computer changes, and starts again. One watcher per process.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest adapter text posted; a longer one is cut to this many
// characters.
inline constexpr std::size_t kAdapterTextMax = 999;
// The pause before the address-change wait is tried again after it failed
// at once (on the platform clock; the stop ends it early).
inline constexpr std::uint32_t kAdapterWaitRetryMs = 1000;

// Starts AdapterWatchThread. The thread ends at once when the main dialog
// has no window (MainDialogWindow). False when a watcher already runs or
// the thread could not be started. User-interface thread.
bool StartAdapterWatch();

// Ends the watcher's wait with its stop event and waits for the thread to
// end. Harmless when none runs. The console's shutdown calls it before the
// main dialog's window goes. User-interface thread.
void StopAdapterWatch();
