// Security identifiers in the host platform's binary layout:
//   revision (1) u8, sub-authority count u8, identifier authority 6 bytes
//   big-endian, then each sub-authority as a little-endian u32.
// The length is 8 + 4 * count, so the everyone SID S-1-1-0 takes 12 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::uint8_t kSidRevision = 1;
inline constexpr std::size_t kSidMaxSubAuthorities = 15;

class Sid {
 public:
  // An empty SID (no sub-authorities, authority 0); valid() is false.
  Sid() = default;
  // `authority` is the 48-bit identifier authority (1 world, 5 NT);
  // at most kSidMaxSubAuthorities sub-authorities are kept.
  Sid(std::uint64_t authority, std::vector<std::uint32_t> sub_authorities);

  // Parses the text form "S-1-<authority>-<sub>-...". False on bad text.
  static bool Parse(std::string_view text, Sid* out);
  // Reads a SID from the front of `data`; *used gets its length. False when
  // the bytes are short or not a revision-1 SID.
  static bool FromBytes(const std::uint8_t* data, std::size_t size, Sid* out, std::size_t* used);

  bool valid() const { return !sub_authorities_.empty(); }
  std::uint64_t authority() const { return authority_; }
  const std::vector<std::uint32_t>& sub_authorities() const { return sub_authorities_; }

  // Bytes of the binary form: 8 + 4 * sub-authority count.
  std::size_t Length() const { return 8 + 4 * sub_authorities_.size(); }
  std::vector<std::uint8_t> Bytes() const;
  void AppendTo(std::vector<std::uint8_t>* out) const;
  // "S-1-5-32-544".
  std::string ToString() const;

  friend bool operator==(const Sid&, const Sid&) = default;

 private:
  std::uint64_t authority_ = 0;
  std::vector<std::uint32_t> sub_authorities_;
};

}  // namespace platform
