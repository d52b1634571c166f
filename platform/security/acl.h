// Access-control entries and lists in the host platform's binary layout.
//   ACL header (8 bytes): revision u8, pad u8, size u16, entry count u16, pad u16.
//   ACE: type u8 (0 allowed, 1 denied), flags u8, size u16, mask u32, SID.
// All numbers little-endian. An ACL with one entry for a 12-byte SID is 28 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/security/sid.h"

namespace platform {

inline constexpr std::uint8_t kAclRevision = 2;

inline constexpr std::uint8_t kAccessAllowedAceType = 0;
inline constexpr std::uint8_t kAccessDeniedAceType = 1;

// ACE flags.
inline constexpr std::uint8_t kObjectInheritAce = 0x01;
inline constexpr std::uint8_t kContainerInheritAce = 0x02;
inline constexpr std::uint8_t kNoPropagateInheritAce = 0x04;
inline constexpr std::uint8_t kInheritOnlyAce = 0x08;
inline constexpr std::uint8_t kInheritedAce = 0x10;

// Generic access rights, usable in any entry's mask.
inline constexpr std::uint32_t kGenericAll = 0x10000000;
inline constexpr std::uint32_t kGenericExecute = 0x20000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;
inline constexpr std::uint32_t kGenericRead = 0x80000000;

struct Ace {
  std::uint8_t type = kAccessAllowedAceType;
  std::uint8_t flags = 0;
  std::uint32_t mask = 0;
  Sid sid;

  // Bytes of the binary form: 8 + the SID's length.
  std::size_t Size() const { return 8 + sid.Length(); }
  friend bool operator==(const Ace&, const Ace&) = default;
};

class Acl {
 public:
  // Add an entry in the host's canonical order: explicit denied entries,
  // explicit allowed entries, then inherited denied and inherited allowed
  // (inherited = flags carry kInheritedAce); within a group, in the order
  // added. False (nothing added) for an invalid SID or when the list would
  // outgrow the 16-bit size field.
  bool AddAllowed(const Sid& sid, std::uint32_t mask, std::uint8_t flags = 0);
  bool AddDenied(const Sid& sid, std::uint32_t mask, std::uint8_t flags = 0);

  const std::vector<Ace>& entries() const { return entries_; }

  // Bytes of the binary form: 8 + the entries' sizes.
  std::size_t Size() const;
  std::vector<std::uint8_t> Bytes() const;
  void AppendTo(std::vector<std::uint8_t>* out) const;

  // Reads an ACL from the front of `data`; *used gets its declared size.
  // Entries of other types than allowed/denied are refused (false), as are
  // sizes that do not add up.
  static bool FromBytes(const std::uint8_t* data, std::size_t size, Acl* out, std::size_t* used);

  friend bool operator==(const Acl&, const Acl&) = default;

 private:
  bool Add(Ace ace);
  std::vector<Ace> entries_;
};

}  // namespace platform
