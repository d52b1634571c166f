/*
 * Converts security identifiers between text, bytes and Sid objects. Parse and FromBytes check
 * revision, count and ranges before they construct a Sid, so the constructor's trimming does not
 * alter what they read, and they write *out only on success. In the byte form the authority is
 * big-endian but the sub-authorities are little-endian; FromBytes and AppendTo must agree on this.
 */
#include "platform/security/sid.h"

#include <charconv>

namespace platform {
namespace {

constexpr std::uint64_t kMaxAuthority = (std::uint64_t{1} << 48) - 1;

bool ParseNumber(std::string_view text, std::uint64_t* value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // The whole piece has to be consumed: "12x" stops at the x and fails, and a number beyond 64
  // bits fails through error.
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

Sid::Sid(std::uint64_t authority, std::vector<std::uint32_t> sub_authorities)
    : authority_(authority & kMaxAuthority), sub_authorities_(std::move(sub_authorities)) {
  // Surplus sub-authorities are dropped silently, which keeps the count within what FromBytes
  // accepts; authority bits above the 48th are likewise masked off above.
  if (sub_authorities_.size() > kSidMaxSubAuthorities) sub_authorities_.resize(kSidMaxSubAuthorities);
}

bool Sid::Parse(std::string_view text, Sid* out) {
  if (text.size() < 2 || (text[0] != 'S' && text[0] != 's') || text[1] != '-') return false;
  text.remove_prefix(2);
  std::vector<std::uint64_t> parts;
  while (true) {
    std::size_t dash = text.find('-');
    std::uint64_t value = 0;
    // For the last piece dash is npos and substr takes the rest. An empty piece, as in "S-1-5-",
    // fails here.
    if (!ParseNumber(text.substr(0, dash), &value)) return false;
    parts.push_back(value);
    if (dash == std::string_view::npos) break;
    text.remove_prefix(dash + 1);
  }
  // revision, authority and at least one sub-authority
  if (parts.size() < 3 || parts.size() > 2 + kSidMaxSubAuthorities) return false;
  if (parts[0] != kSidRevision || parts[1] > kMaxAuthority) return false;
  std::vector<std::uint32_t> subs;
  for (std::size_t i = 2; i < parts.size(); ++i) {
    // The parts are held in 64 bits because an authority may need 48; a sub-authority over 32 bits
    // is refused rather than cut short by the cast.
    if (parts[i] > UINT32_MAX) return false;
    subs.push_back(static_cast<std::uint32_t>(parts[i]));
  }
  *out = Sid(parts[1], std::move(subs));
  return true;
}

bool Sid::FromBytes(const std::uint8_t* data, std::size_t size, Sid* out, std::size_t* used) {
  if (size < 8 || data[0] != kSidRevision) return false;
  std::size_t count = data[1];
  // For S-1-5-32-544 the count is 2, so 8 + 4 * 2 = 16 bytes are needed.
  if (count == 0 || count > kSidMaxSubAuthorities || size < 8 + 4 * count) return false;
  std::uint64_t authority = 0;
  // Bytes 0, 0, 0, 0, 0, 5 give authority 5.
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | data[i];
  std::vector<std::uint32_t> subs(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = data + 8 + 4 * i;
    subs[i] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
              std::uint32_t{p[3]} << 24;
  }
  *out = Sid(authority, std::move(subs));
  if (used) *used = 8 + 4 * count;
  return true;
}

std::vector<std::uint8_t> Sid::Bytes() const {
  std::vector<std::uint8_t> out;
  AppendTo(&out);
  return out;
}

void Sid::AppendTo(std::vector<std::uint8_t>* out) const {
  out->push_back(kSidRevision);
  // An empty SID still writes 8 bytes, with a count of 0 that FromBytes refuses; check valid()
  // where the bytes must be readable again.
  out->push_back(static_cast<std::uint8_t>(sub_authorities_.size()));
  for (int shift = 40; shift >= 0; shift -= 8) out->push_back(static_cast<std::uint8_t>(authority_ >> shift));
  for (std::uint32_t sub : sub_authorities_) {
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<std::uint8_t>(sub >> shift));
  }
}

std::string Sid::ToString() const {
  std::string text = "S-1-";
  text += std::to_string(authority_);
  for (std::uint32_t sub : sub_authorities_) {
    text += '-';
    text += std::to_string(sub);
  }
  return text;
}

}  // namespace platform
