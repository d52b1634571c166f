// Security descriptors: owner, group, discretionary and system ACLs, with
// the host platform's self-relative byte form, which is what the registry
// records on a key.
//   header (20 bytes): revision (1) u8, pad u8, control u16, then the
//   offsets (u32, 0 = absent) of owner, group, SACL and DACL from the start;
//   the SACL, DACL, owner and group follow in that order. Little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/security/acl.h"
#include "platform/security/sid.h"

namespace platform {

inline constexpr std::uint8_t kSecurityDescriptorRevision = 1;

// Control flags.
inline constexpr std::uint16_t kSeOwnerDefaulted = 0x0001;
inline constexpr std::uint16_t kSeGroupDefaulted = 0x0002;
inline constexpr std::uint16_t kSeDaclPresent = 0x0004;
inline constexpr std::uint16_t kSeDaclDefaulted = 0x0008;
inline constexpr std::uint16_t kSeSaclPresent = 0x0010;
inline constexpr std::uint16_t kSeSaclDefaulted = 0x0020;
inline constexpr std::uint16_t kSeDaclProtected = 0x1000;
inline constexpr std::uint16_t kSeSaclProtected = 0x2000;
inline constexpr std::uint16_t kSeSelfRelative = 0x8000;

struct SecurityDescriptor {
  // Control flags other than the present and self-relative bits, which
  // the byte form derives from the fields below.
  std::uint16_t control = 0;
  std::optional<Sid> owner;
  std::optional<Sid> group;
  // A present DACL without a list is the "null DACL": everyone is allowed
  // everything. An absent DACL leaves the decision to the default.
  bool dacl_present = false;
  std::optional<Acl> dacl;
  bool sacl_present = false;
  std::optional<Acl> sacl;

  // Sets a present DACL.
  void SetDacl(Acl acl) {
    dacl_present = true;
    dacl = std::move(acl);
  }

  // The self-relative byte form (control carries kSeSelfRelative).
  std::vector<std::uint8_t> ToSelfRelative() const;
  // Parses a self-relative form. False when the bytes are short, the
  // revision is not 1, the self-relative bit is missing or an offset
  // points outside the bytes.
  static bool FromSelfRelative(const std::uint8_t* data, std::size_t size, SecurityDescriptor* out);

  friend bool operator==(const SecurityDescriptor&, const SecurityDescriptor&) = default;
};

// What the create calls of the registry (and later files) take: the
// descriptor recorded on what they create, and whether child processes
// inherit the handle (recorded only; our handles are never inherited).
struct SecurityAttributes {
  SecurityDescriptor descriptor;
  bool inherit_handle = false;
};

}  // namespace platform
