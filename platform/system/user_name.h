// The name of the user the process runs as.
#pragma once

#include <string>

namespace platform {

// The login name of the effective user from the user database; when the
// user has no entry there (e.g. an id without a passwd line in a
// container), $USER; failing that, the numeric user id. Never empty. Any
// thread.
std::string UserName();

}  // namespace platform
