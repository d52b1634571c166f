/*
 * Builds access-control lists in canonical order and converts them to and from bytes. AddAllowed
 * and AddDenied both go through Add, which checks the SID and the total size and picks the
 * position; AppendTo writes the entries as they stand. FromBytes fills entries_ directly instead
 * of calling Add. Both ways keep the total within 0xFFFF bytes, so the sizes and the entry count
 * fit their 16-bit fields.
 */
#include "platform/security/acl.h"

namespace platform {
namespace {

constexpr std::size_t kMaxAclSize = 0xFFFF;

void PutU16(std::vector<std::uint8_t>* out, std::size_t value) {
  out->push_back(static_cast<std::uint8_t>(value));
  out->push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>* out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// Position in the canonical order: lower ranks come first.
int Rank(const Ace& ace) {
  // Inheritance outweighs type: explicit denied is 0, explicit allowed 1, inherited denied 2 and
  // inherited allowed 3.
  return ((ace.flags & kInheritedAce) ? 2 : 0) + (ace.type == kAccessAllowedAceType ? 1 : 0);
}

}  // namespace

bool Acl::AddAllowed(const Sid& sid, std::uint32_t mask, std::uint8_t flags) {
  return Add(Ace{kAccessAllowedAceType, flags, mask, sid});
}

bool Acl::AddDenied(const Sid& sid, std::uint32_t mask, std::uint8_t flags) {
  return Add(Ace{kAccessDeniedAceType, flags, mask, sid});
}

bool Acl::Add(Ace ace) {
  if (!ace.sid.valid() || Size() + ace.Size() > kMaxAclSize) return false;
  int rank = Rank(ace);
  // The search stops at the first entry of higher rank. With ranks 0, 1, 3 stored, a new 1 goes in
  // just before the 3; comparing with < would put it ahead of the existing 1.
  auto at = entries_.begin();
  while (at != entries_.end() && Rank(*at) <= rank) ++at;
  entries_.insert(at, std::move(ace));
  return true;
}

std::size_t Acl::Size() const {
  std::size_t size = 8;
  for (const Ace& ace : entries_) size += ace.Size();
  return size;
}

std::vector<std::uint8_t> Acl::Bytes() const {
  std::vector<std::uint8_t> out;
  AppendTo(&out);
  return out;
}

void Acl::AppendTo(std::vector<std::uint8_t>* out) const {
  out->push_back(kAclRevision);
  out->push_back(0);
  PutU16(out, Size());
  PutU16(out, entries_.size());
  PutU16(out, 0);
  for (const Ace& ace : entries_) {
    out->push_back(ace.type);
    out->push_back(ace.flags);
    PutU16(out, ace.Size());
    PutU32(out, ace.mask);
    ace.sid.AppendTo(out);
  }
}

bool Acl::FromBytes(const std::uint8_t* data, std::size_t size, Acl* out, std::size_t* used) {
  if (size < 8 || (data[0] != kAclRevision && data[0] != 4)) return false;
  std::size_t acl_size = GetU16(data + 2);
  std::size_t count = GetU16(data + 4);
  // From here on the bounds use acl_size rather than size, so an entry cannot reach past the
  // list's declared end even when more bytes follow it.
  if (acl_size < 8 || acl_size > size) return false;
  Acl acl;
  std::size_t offset = 8;
  for (std::size_t i = 0; i < count; ++i) {
    if (offset + 8 > acl_size) return false;
    const std::uint8_t* p = data + offset;
    std::size_t ace_size = GetU16(p + 2);
    // Refusing sizes below 8 also keeps ace_size - 8 further down from wrapping around.
    if (ace_size < 8 || offset + ace_size > acl_size) return false;
    if (p[0] != kAccessAllowedAceType && p[0] != kAccessDeniedAceType) return false;
    Ace ace{p[0], p[1], GetU32(p + 4), Sid()};
    std::size_t sid_size = 0;
    // The SID must fill the entry exactly: an ace_size of 20 leaves 12 bytes, right for one
    // sub-authority, while 24 with the same SID is refused.
    if (!Sid::FromBytes(p + 8, ace_size - 8, &ace.sid, &sid_size) || sid_size != ace_size - 8) return false;
    // Kept in stored order: a stored list is reproduced as it was, even a
    // non-canonical one.
    acl.entries_.push_back(std::move(ace));
    offset += ace_size;
  }
  *out = std::move(acl);
  // Bytes between the last entry and the declared end are ignored but still counted here.
  if (used) *used = acl_size;
  return true;
}

}  // namespace platform
