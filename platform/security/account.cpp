/*
 * Maps account names to SIDs from a fixed table plus the password database entry of the user
 * running the process. LookupAccountName splits off an optional authority prefix, tries the table
 * first and then falls back to the login name, whose SID CurrentUserSid derives from the uid. The
 * shorthand functions build their SIDs without the table, so the numbers in both places must stay
 * in step.
 */
#include "platform/security/account.h"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace platform {
namespace {

struct WellKnownAccount {
  std::string_view authority;  // the prefix the host may write before the name
  std::string_view name;
  std::uint64_t identifier_authority;
  std::vector<std::uint32_t> sub_authorities;
};

const std::vector<WellKnownAccount>& WellKnownAccounts() {
  static const std::vector<WellKnownAccount> accounts = {
      {"", "Everyone", 1, {0}},
      {"", "CREATOR OWNER", 3, {0}},
      {"NT AUTHORITY", "Authenticated Users", 5, {11}},
      {"NT AUTHORITY", "SYSTEM", 5, {18}},
      {"NT AUTHORITY", "LOCAL SERVICE", 5, {19}},
      {"NT AUTHORITY", "NETWORK SERVICE", 5, {20}},
      {"BUILTIN", "Administrators", 5, {32, 544}},
      {"BUILTIN", "Users", 5, {32, 545}},
  };
  return accounts;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string CurrentUserName() {
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with a null result when the uid has no entry, so both are checked. An
  // entry too large for the buffer also ends here, as an empty name.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  // pw_name points into buffer, so the text is copied into the returned string before buffer is
  // destroyed.
  return found->pw_name ? found->pw_name : "";
}

}  // namespace

bool LookupAccountName(std::string_view name, Sid* out) {
  std::string_view authority;
  std::string_view account = name;
  if (std::size_t slash = name.find('\\'); slash != std::string_view::npos) {
    authority = name.substr(0, slash);
    account = name.substr(slash + 1);
  }
  for (const WellKnownAccount& known : WellKnownAccounts()) {
    if (!EqualNoCase(account, known.name)) continue;
    // A bare name matches under any authority, but a given prefix must be the right one:
    // "BUILTIN\SYSTEM" is passed over.
    if (!authority.empty() && !EqualNoCase(authority, known.authority)) continue;
    *out = Sid(known.identifier_authority, known.sub_authorities);
    return true;
  }
  // Unlike the table names, the login name must match in exact case. The check for an empty
  // account keeps a failed CurrentUserName, which returns an empty string, from matching.
  if (authority.empty() && !account.empty() && account == CurrentUserName()) {
    *out = CurrentUserSid();
    return true;
  }
  return false;
}

// For uid 1000 this gives S-1-5-21-0-0-0-2000.
Sid CurrentUserSid() { return Sid(5, {21, 0, 0, 0, 1000 + static_cast<std::uint32_t>(getuid())}); }

Sid EveryoneSid() { return Sid(1, {0}); }

Sid LocalSystemSid() { return Sid(5, {18}); }

Sid AdministratorsSid() { return Sid(5, {32, 544}); }

}  // namespace platform
