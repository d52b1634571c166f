/*
 * Writes a PE image as little-endian bytes into a growing vector. Sizes and positions not yet
 * known go in as zeros and are patched once the data that decides them is written. BuildPeImage
 * lays down the headers, builds the resource section in a second Writer with offsets counted from
 * its own start, appends it and patches the headers; VersionInfo makes the version tree by nesting
 * Block calls.
 */
#include "tests/support/pe_image.h"

namespace rlx_test {
namespace {

class Writer {
 public:
  std::vector<std::uint8_t> bytes;
  std::size_t size() const { return bytes.size(); }
  void U8(std::uint8_t v) { bytes.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void Wide(const std::string& ascii) {
    // The cast stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (char c : ascii) U16(static_cast<std::uint8_t>(c));
    U16(0);
  }
  void Align(std::size_t to) {
    while (bytes.size() % to != 0) U8(0);
  }
  void Patch16(std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<std::uint8_t>(v);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void Patch32(std::size_t at, std::uint32_t v) {
    Patch16(at, static_cast<std::uint16_t>(v));
    Patch16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }
};

// A version block: header, key, value (written by `value`), children.
template <typename Value, typename Children>
void Block(Writer& w, const std::string& key, std::uint16_t type, Value value, Children children) {
  // Kept for the two length fields, at start and start + 2, which are patched once the value and
  // the children are written.
  const std::size_t start = w.size();
  w.U16(0);
  w.U16(0);
  w.U16(type);
  w.Wide(key);
  w.Align(4);
  const std::size_t value_start = w.size();
  const std::uint16_t value_units = value(w);
  const std::size_t value_bytes = w.size() - value_start;
  // Text values are counted in 16-bit units with the terminator, binary ones in bytes: "App" gives
  // 4, though it takes 8 bytes, and the fixed version block gives 13 * 4 = 52.
  w.Patch16(start + 2, type == 1 ? value_units : static_cast<std::uint16_t>(value_bytes));
  w.Align(4);
  children(w);
  // Taken before any padding that follows the block. Callers align after each child, so that
  // padding counts towards the parent's length only.
  w.Patch16(start, static_cast<std::uint16_t>(w.size() - start));
}

std::vector<std::uint8_t> VersionInfo(const PeImageLayout& layout) {
  Writer w;
  auto none = [](Writer&) -> std::uint16_t { return 0; };
  auto no_children = [](Writer&) {};
  Block(
      w, "VS_VERSION_INFO", 0,
      [&](Writer& v) -> std::uint16_t {
        v.U32(0xFEEF04BD);
        v.U32(0x00010000);
        // Two parts share a word, the first in the high half: 1, 2, 3, 4 becomes 0x00010002 and
        // 0x00030004.
        v.U32(static_cast<std::uint32_t>(layout.file_version[0]) << 16 | layout.file_version[1]);
        v.U32(static_cast<std::uint32_t>(layout.file_version[2]) << 16 | layout.file_version[3]);
        for (int i = 0; i < 9; ++i) v.U32(0);
        return 0;
      },
      [&](Writer& c) {
        Block(c, "StringFileInfo", 1, none, [&](Writer& tables) {
          // Named references rather than structured bindings: clang 14
          // cannot capture a binding in a lambda.
          for (const auto& table : layout.tables) {
            const auto& strings = table.second;
            Block(tables, table.first, 1, none, [&](Writer& entries) {
              for (const auto& entry : strings) {
                const std::string& text = entry.second;
                Block(
                    entries, entry.first, 1,
                    [&](Writer& v) -> std::uint16_t {
                      v.Wide(text);
                      return static_cast<std::uint16_t>(text.size() + 1);
                    },
                    no_children);
                entries.Align(4);
              }
            });
            tables.Align(4);
          }
        });
      });
  return w.bytes;
}

}  // namespace

std::vector<std::uint8_t> BuildPeImage(const PeImageLayout& layout) {
  constexpr std::uint32_t kPeOffset = 0x40;
  constexpr std::uint32_t kSectionRva = 0x1000;
  constexpr std::uint32_t kFileAlign = 0x200;
  Writer w;
  w.U16(0x5A4D);
  while (w.size() < 0x3C) w.U8(0);
  w.U32(kPeOffset);
  w.U32(0x00004550);
  w.U16(layout.pe32_plus ? 0x8664 : 0x014C);
  w.U16(1);  // sections
  w.U32(0);
  w.U32(0);
  w.U32(0);
  // The fixed part plus 16 data directories of 8 bytes: 112 + 128 = 240 for PE32+, 96 + 128 = 224
  // for PE32.
  const std::uint16_t optional_size = layout.pe32_plus ? 240 : 224;
  w.U16(optional_size);
  w.U16(0x0102);
  const std::size_t optional = w.size();
  w.U16(layout.pe32_plus ? 0x20B : 0x10B);
  const std::size_t directories = optional + (layout.pe32_plus ? 112 : 96);
  while (w.size() < directories - 4) w.U8(0);
  w.U32(16);  // NumberOfRvaAndSizes
  // The resource table is data directory 2, so its entry lies two 8-byte entries after the count.
  const std::size_t resource_entry = w.size() + 2 * 8;
  while (w.size() < optional + optional_size) w.U8(0);
  // The section table.
  const std::size_t section = w.size();
  // The explicit length keeps the trailing zeros, which fill the name to its 8 bytes; without it
  // the string would end at the first one.
  for (char c : std::string(".rsrc\0\0\0", 8)) w.U8(static_cast<std::uint8_t>(c));
  for (int i = 0; i < 8; ++i) w.U32(0);
  w.Align(kFileAlign);
  const std::size_t raw = w.size();

  // The resource section: three directory levels, one data entry, the data.
  Writer r;
  // Writes a 16-byte directory header that announces one ID entry, then that 8-byte entry. Each
  // level thus takes 24 bytes: they start at 0, 24 and 48, the data entry at 72, and its data at
  // 72 + 16 = 88. The high bit of an offset marks a subdirectory; 72 lacks it because it leads to
  // the data entry.
  auto directory = [&r](std::uint32_t id, std::uint32_t offset) {
    r.U32(0);
    r.U32(0);
    r.U32(0);
    r.U16(0);
    r.U16(1);
    r.U32(id);
    r.U32(offset);
  };
  // Without a version only the type changes; the block itself is still written.
  const std::uint32_t type = layout.with_version ? 16 : 3;
  directory(type, 0x80000000u | 24);
  directory(1, 0x80000000u | 48);
  directory(0x409, 72);
  const std::vector<std::uint8_t> version = VersionInfo(layout);
  // Unlike the directory offsets, this is an RVA, so the section's base is added.
  r.U32(kSectionRva + 88);  // data RVA
  r.U32(static_cast<std::uint32_t>(version.size()));
  r.U32(0);
  r.U32(0);
  r.bytes.insert(r.bytes.end(), version.begin(), version.end());
  r.Align(kFileAlign);

  w.bytes.insert(w.bytes.end(), r.bytes.begin(), r.bytes.end());
  // The section must be padded by now, since the sizes patched here are those of the padded data.
  w.Patch32(resource_entry, kSectionRva);
  w.Patch32(resource_entry + 4, static_cast<std::uint32_t>(r.size()));
  w.Patch32(section + 8, static_cast<std::uint32_t>(r.size()));
  w.Patch32(section + 12, kSectionRva);
  w.Patch32(section + 16, static_cast<std::uint32_t>(r.size()));
  w.Patch32(section + 20, static_cast<std::uint32_t>(raw));
  return w.bytes;
}

}  // namespace rlx_test
