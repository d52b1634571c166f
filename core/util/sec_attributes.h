// The security given to what the system creates under the product's key and
// the program folder: one DACL entry that allows the group "EveryOne" all
// access, so the console of any user can read and rewrite the configuration
// and the logs, whoever created them.
//
// Typical use, in a function that creates a key, folder or file:
//
//   AllUsersSecurity security;
//   RegKey::Create(root, path, access, security.attributes(), &key, &how);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/security/acl.h"
#include "platform/security/security_descriptor.h"
#include "platform/security/sid.h"

// GENERIC_ALL together with STANDARD_RIGHTS_ALL.
inline constexpr std::uint32_t kAllUsersAccess = 0x101F0000;

// The SID of `account` (well-known names and the current user resolve
// without any system lookup); nothing when the name does not resolve.
// `system_name` names the machine to ask and must be empty: only the local
// machine is known.
std::optional<platform::Sid> SidFromAccountName(std::string_view account, std::string_view system_name = {});

// Collects access entries by account name and builds the ACL from them:
// deny entries first, then allow entries, each in the order added.
class CAclBuilder {
 public:
  virtual ~CAclBuilder() = default;

  // Adds an entry for `account`; false (and nothing added) when the name
  // does not resolve to a valid SID.
  bool Allow(std::string_view account, std::uint32_t access_mask, std::string_view system_name = {});
  bool Deny(std::string_view account, std::uint32_t access_mask, std::string_view system_name = {});

  // Builds (again) the ACL of the entries added so far. The result stays
  // owned by the builder and valid until the next Build or its destruction.
  const platform::Acl& Build();

  // The ACL size in bytes: 8 for the header plus 8 and the SID's length for
  // each entry.
  std::size_t AclSize() const { return acl_size_; }
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::uint32_t mask;
    platform::Sid sid;
    bool deny;
  };
  bool Add(std::string_view account, std::uint32_t access_mask, std::string_view system_name, bool deny);

  std::vector<Entry> entries_;
  std::size_t acl_size_ = 8;
  platform::Acl acl_;
};

// Security attributes whose descriptor carries a DACL (present, not
// defaulted).
class CSecAttributes {
 public:
  explicit CSecAttributes(const platform::Acl& dacl);
  virtual ~CSecAttributes() = default;

  // What the create calls of the registry and the file layer take.
  const platform::SecurityAttributes& attributes() const { return attributes_; }

 private:
  platform::SecurityAttributes attributes_;
};

// The attributes to pass when creating a key, folder or file under the
// product's key or the program folder: "EveryOne" allowed all access.
// attributes() is null on the 95/98/ME line (IsWin9x), and also when
// "EveryOne" does not resolve: passing no attributes gives the default
// security, where an ACL without entries would lock everyone out.
class AllUsersSecurity {
 public:
  AllUsersSecurity();
  const platform::SecurityAttributes* attributes() const { return attributes_ ? &*attributes_ : nullptr; }

 private:
  std::optional<platform::SecurityAttributes> attributes_;
};
