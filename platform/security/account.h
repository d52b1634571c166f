// Account names to SIDs without asking any directory service.
//
// Well-known names (compared without ASCII case, optionally prefixed by
// their authority as the host writes them, "NT AUTHORITY\SYSTEM",
// "BUILTIN\Administrators"):
//   Everyone                  S-1-1-0
//   CREATOR OWNER             S-1-3-0
//   Authenticated Users       S-1-5-11
//   SYSTEM                    S-1-5-18
//   LOCAL SERVICE             S-1-5-19
//   NETWORK SERVICE           S-1-5-20
//   Administrators            S-1-5-32-544
//   Users                     S-1-5-32-545
// The user running this process (its login name from the password
// database) maps to S-1-5-21-0-0-0-<1000 + uid>: a domain-style SID whose
// last part tells host users apart and stays clear of the host's
// well-known relative ids (below 1000).
#pragma once

#include <string_view>

#include "platform/security/sid.h"

namespace platform {

// Resolves `name` as above. False (and *out unchanged) for any other name.
// Thread-safe.
bool LookupAccountName(std::string_view name, Sid* out);

// The SID of the user running this process (see above).
Sid CurrentUserSid();

// Shorthands for the well-known SIDs used most.
Sid EveryoneSid();        // S-1-1-0
Sid LocalSystemSid();     // S-1-5-18
Sid AdministratorsSid();  // S-1-5-32-544

}  // namespace platform
