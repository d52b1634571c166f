/*
 * Converts a security descriptor to and from one block of bytes: a 20-byte header followed by the
 * parts it points to. ToSelfRelative appends the parts and records where each starts;
 * FromSelfRelative follows those offsets and hands the bytes to the Sid and Acl parsers. The
 * present and self-relative bits are computed on writing and stripped from control on reading, so
 * control need not carry them.
 */
#include "platform/security/security_descriptor.h"

namespace platform {
namespace {

constexpr std::size_t kHeaderSize = 20;
constexpr std::uint16_t kDerivedBits = kSeDaclPresent | kSeSaclPresent | kSeSelfRelative;

void SetU32(std::vector<std::uint8_t>* out, std::size_t at, std::size_t value) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

}  // namespace

std::vector<std::uint8_t> SecurityDescriptor::ToSelfRelative() const {
  // Derived bits left in control are dropped before being set anew: control 0x1000 with a present
  // DACL and no SACL yields 0x9004.
  std::uint16_t flags = static_cast<std::uint16_t>((control & ~kDerivedBits) | kSeSelfRelative);
  if (dacl_present) flags |= kSeDaclPresent;
  if (sacl_present) flags |= kSeSaclPresent;
  std::vector<std::uint8_t> out(kHeaderSize, 0);
  out[0] = kSecurityDescriptorRevision;
  out[2] = static_cast<std::uint8_t>(flags);
  out[3] = static_cast<std::uint8_t>(flags >> 8);
  if (sacl_present && sacl) {
    // The current end of out is where the part will start, so the offset must be stored before the
    // part is appended.
    SetU32(&out, 12, out.size());
    sacl->AppendTo(&out);
  }
  // A null DACL adds no bytes: its present bit is set while its offset stays 0.
  if (dacl_present && dacl) {
    SetU32(&out, 16, out.size());
    dacl->AppendTo(&out);
  }
  if (owner) {
    // After a 28-byte DACL and no SACL, the owner starts at 20 + 28 = 48.
    SetU32(&out, 4, out.size());
    owner->AppendTo(&out);
  }
  if (group) {
    SetU32(&out, 8, out.size());
    group->AppendTo(&out);
  }
  return out;
}

bool SecurityDescriptor::FromSelfRelative(const std::uint8_t* data, std::size_t size,
                                          SecurityDescriptor* out) {
  if (size < kHeaderSize || data[0] != kSecurityDescriptorRevision) return false;
  std::uint16_t flags = static_cast<std::uint16_t>(data[2] | data[3] << 8);
  if (!(flags & kSeSelfRelative)) return false;
  SecurityDescriptor sd;
  sd.control = static_cast<std::uint16_t>(flags & ~kDerivedBits);
  auto read_sid = [&](std::size_t field, std::optional<Sid>* target) {
    std::uint32_t offset = GetU32(data + field);
    if (offset == 0) return true;
    // An offset below 20 would point into the header. One at or past size must be refused before
    // size - offset is computed, as that would wrap around.
    if (offset < kHeaderSize || offset >= size) return false;
    Sid sid;
    if (!Sid::FromBytes(data + offset, size - offset, &sid, nullptr)) return false;
    *target = std::move(sid);
    return true;
  };
  auto read_acl = [&](std::size_t field, std::optional<Acl>* target) {
    std::uint32_t offset = GetU32(data + field);
    if (offset == 0) return true;
    if (offset < kHeaderSize || offset >= size) return false;
    Acl acl;
    if (!Acl::FromBytes(data + offset, size - offset, &acl, nullptr)) return false;
    *target = std::move(acl);
    return true;
  };
  sd.dacl_present = flags & kSeDaclPresent;
  sd.sacl_present = flags & kSeSaclPresent;
  if (!read_sid(4, &sd.owner) || !read_sid(8, &sd.group)) return false;
  // Without the present bit the offset is not looked at, so a stray value there does not fail the
  // parse.
  if (sd.sacl_present && !read_acl(12, &sd.sacl)) return false;
  if (sd.dacl_present && !read_acl(16, &sd.dacl)) return false;
  *out = std::move(sd);
  return true;
}

}  // namespace platform
