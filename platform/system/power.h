// The machine's restart, as the learning flows ask for it. This system runs
// inside a user's session on a shared host: a restart of the host is never
// made. RequestSystemRestart writes one line saying so and answers that no
// restart was made; the caller goes on as it does when a restart fails.
#pragma once

namespace platform {

// Always false: no restart, shutdown or log-off is made.
bool RequestSystemRestart();

}  // namespace platform
