/*
 * Looks the effective user up with getpwuid_r, doubling the buffer on ERANGE until it reaches 1
 * MiB, then takes the first source that gives a name that is not empty.
 */
#include "platform/system/user_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

std::string UserName() {
  uid_t uid = geteuid();
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd entry{};
  passwd* result = nullptr;
  for (;;) {
    int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
    // The suggested size is only a hint; large group or gecos fields need more.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    break;
  }
  // An unknown user leaves `result` null. pw_name points into `buffer`, so returning copies it.
  if (result != nullptr && result->pw_name != nullptr && *result->pw_name != '\0') return result->pw_name;
  if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') return user;
  return std::to_string(uid);
}

}  // namespace platform
