/*
 * Turns account names into SIDs, gathers them as entries and builds from these the DACL that a
 * security descriptor carries. AllUsersSecurity runs the whole chain in its constructor and keeps
 * only the resulting attributes.
 */
#include "core/util/sec_attributes.h"

#include "core/util/system_info.h"
#include "platform/security/account.h"

std::optional<platform::Sid> SidFromAccountName(std::string_view account, std::string_view system_name) {
  if (!system_name.empty()) return std::nullopt;
  platform::Sid sid;
  if (!platform::LookupAccountName(account, &sid)) return std::nullopt;
  return sid;
}

bool CAclBuilder::Allow(std::string_view account, std::uint32_t access_mask, std::string_view system_name) {
  return Add(account, access_mask, system_name, false);
}

bool CAclBuilder::Deny(std::string_view account, std::uint32_t access_mask, std::string_view system_name) {
  return Add(account, access_mask, system_name, true);
}

bool CAclBuilder::Add(std::string_view account, std::uint32_t access_mask, std::string_view system_name,
                      bool deny) {
  std::optional<platform::Sid> sid = SidFromAccountName(account, system_name);
  if (!sid || !sid->valid()) return false;
  // Must precede the move of the SID below. A 12-byte SID adds 20, taking an empty builder from 8
  // to 28.
  acl_size_ += sid->Length() + 8;
  entries_.push_back({access_mask, std::move(*sid), deny});
  return true;
}

const platform::Acl& CAclBuilder::Build() {
  acl_ = platform::Acl(platform::kAclRevisionDs);
  // Windows walks a DACL in order, so an allow entry placed first could grant access before a deny
  // entry is seen.
  for (const Entry& entry : entries_)
    if (entry.deny) acl_.AddDenied(entry.sid, entry.mask);
  for (const Entry& entry : entries_)
    if (!entry.deny) acl_.AddAllowed(entry.sid, entry.mask);
  return acl_;
}

CSecAttributes::CSecAttributes(const platform::Acl& dacl) { attributes_.descriptor.SetDacl(dacl); }

AllUsersSecurity::AllUsersSecurity() {
  CAclBuilder builder;
  bool resolved = builder.Allow("EveryOne", kAllUsersAccess);
  CSecAttributes security(builder.Build());
  if (resolved && !IsWin9x()) attributes_ = security.attributes();
}
