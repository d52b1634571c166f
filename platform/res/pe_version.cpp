/*
 * Extracts the file version and two texts from a Windows program, given as a path or as bytes in
 * memory. ReadProgramVersion loads the whole file and passes it to ReadVersionResource. There
 * PeImage follows the headers to the resource directory and down to the version data, which
 * ReadBlock and ForEachChild take apart as nested blocks. Integers are read through Bytes, which
 * reports failure instead of passing the end of its range. PeImage::Load must succeed before
 * VersionData is called, and the spans point into the caller's image, which must outlive them.
 */
#include "platform/res/pe_version.h"

#include <vector>

#include "platform/base/crt.h"
#include "platform/fs/file.h"

namespace platform::res {
namespace {

constexpr std::uint32_t kRtVersion = 16;
// The value that opens a VS_FIXEDFILEINFO structure.
constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
// Set in an entry's offset word when it leads to another directory, clear when it leads to a data
// entry.
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;

// Bounds-checked little-endian reads of one byte range.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t size() const { return bytes_.size(); }
  bool U16(std::size_t at, std::uint16_t* out) const {
    // Written as a subtraction because at + 2 could wrap for a huge offset; the first test keeps
    // the subtraction itself from wrapping.
    if (at > bytes_.size() || bytes_.size() - at < 2) return false;
    *out = static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
    return true;
  }
  bool U32(std::size_t at, std::uint32_t* out) const {
    if (at > bytes_.size() || bytes_.size() - at < 4) return false;
    *out = static_cast<std::uint32_t>(bytes_[at]) | (static_cast<std::uint32_t>(bytes_[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes_[at + 3]) << 24);
    return true;
  }
  // An out-of-range request gives an empty span, the same as a length of 0.
  std::span<const std::uint8_t> Sub(std::size_t at, std::size_t length) const {
    if (at > bytes_.size() || bytes_.size() - at < length) return {};
    return bytes_.subspan(at, length);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Where a section lies in the loaded program (virtual) and in the file (raw); Map translates from
// the first to the second.
struct Section {
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
};

class PeImage {
 public:
  explicit PeImage(std::span<const std::uint8_t> image) : image_(image) {}

  // Finds the resource directory; false when this is not a PE image or it
  // has none.
  bool Load() {
    std::uint16_t mz = 0;
    std::uint32_t pe_offset = 0, signature = 0;
    // The file starts with "MZ", and the word at 0x3C gives the offset of the "PE" signature.
    if (!image_.U16(0, &mz) || mz != 0x5A4D || !image_.U32(0x3C, &pe_offset)) return false;
    if (!image_.U32(pe_offset, &signature) || signature != 0x00004550) return false;
    const std::size_t coff = static_cast<std::size_t>(pe_offset) + 4;
    std::uint16_t sections = 0, optional_size = 0, magic = 0;
    // The 20-byte COFF header holds the section count at 2 and the size of the optional header at
    // 16.
    if (!image_.U16(coff + 2, &sections) || !image_.U16(coff + 16, &optional_size)) return false;
    const std::size_t optional = coff + 20;
    if (!image_.U16(optional, &magic)) return false;
    std::size_t directories = 0;
    // PE32 (0x10B) and PE32+ (0x20B) have fixed fields of different size before the data
    // directories, hence 96 or 112.
    if (magic == 0x10B) {
      directories = 96;
    } else if (magic == 0x20B) {
      directories = 112;
    } else {
      return false;
    }
    std::uint32_t directory_count = 0;
    // The directory count is the word just before the directories; entry 2 exists only if there
    // are at least 3.
    if (!image_.U32(optional + directories - 4, &directory_count) || directory_count < 3) return false;
    // The resource directory is entry 2; it must lie inside the optional
    // header the file declares.
    const std::size_t entry = directories + 2 * 8;
    // For PE32 the entry starts at 96 + 16 = 112, so the optional header must have at least 120
    // bytes.
    if (entry + 8 > optional_size) return false;
    std::uint32_t rva = 0, size = 0;
    if (!image_.U32(optional + entry, &rva) || !image_.U32(optional + entry + 4, &size) || rva == 0) return false;
    // The section table starts where the declared size of the optional header ends, with 40 bytes
    // per section.
    const std::size_t table = optional + optional_size;
    for (std::uint16_t i = 0; i < sections; ++i) {
      const std::size_t at = table + static_cast<std::size_t>(i) * 40;
      Section s;
      if (!image_.U32(at + 8, &s.virtual_size) || !image_.U32(at + 12, &s.virtual_address) ||
          !image_.U32(at + 16, &s.raw_size) || !image_.U32(at + 20, &s.raw_offset))
        return false;
      sections_.push_back(s);
    }
    // Comes after the loop because Map searches sections_. The offsets inside the directory tree
    // count from the start of this span.
    resources_ = Map(rva, size);
    return !resources_.empty();
  }

  // The file bytes of `length` bytes at `rva`, inside one section's raw
  // data; empty when they are not all there.
  std::span<const std::uint8_t> Map(std::uint32_t rva, std::uint32_t length) const {
    // For a section at 0x3000 with raw offset 0x1000 and raw size 0x200, rva 0x3010 is 0x10 into
    // it and maps to file offset 0x1010. The first section that holds the whole range wins.
    for (const Section& s : sections_) {
      if (rva < s.virtual_address) continue;
      const std::uint64_t into = rva - s.virtual_address;
      // Measured against raw_size, as only those bytes are in the file. Testing `into` first keeps
      // the subtraction from wrapping.
      if (into >= s.raw_size || s.raw_size - into < length) continue;
      return image_.Sub(static_cast<std::size_t>(s.raw_offset + into), length);
    }
    return {};
  }

  // The data of the first RT_VERSION resource (first name, first language).
  std::span<const std::uint8_t> VersionData() const {
    Bytes dir(resources_);
    std::uint32_t offset = 0;
    // The levels are type, name and language: the first two must lead to subdirectories, the third
    // to a data entry.
    if (!FindEntry(dir, 0, true, &offset) || (offset & kSubdirectoryBit) == 0) return {};
    if (!FindEntry(dir, offset & ~kSubdirectoryBit, false, &offset) || (offset & kSubdirectoryBit) == 0) return {};
    if (!FindEntry(dir, offset & ~kSubdirectoryBit, false, &offset) || (offset & kSubdirectoryBit) != 0) return {};
    std::uint32_t data_rva = 0, data_size = 0;
    // Unlike the directory offsets, the data entry's address is an rva, so it goes through Map.
    if (!dir.U32(offset, &data_rva) || !dir.U32(offset + 4, &data_size)) return {};
    return Map(data_rva, data_size);
  }

 private:
  // In the directory at `at`: with `version` the entry of id RT_VERSION,
  // otherwise the first entry. Its offset word.
  static bool FindEntry(const Bytes& dir, std::uint32_t at, bool version, std::uint32_t* offset) {
    // A directory header has 16 bytes, with the counts of named and numbered entries at 12 and 14;
    // entries of 8 bytes follow.
    std::uint16_t named = 0, ids = 0;
    if (!dir.U16(at + 12, &named) || !dir.U16(at + 14, &ids)) return false;
    const std::uint32_t count = static_cast<std::uint32_t>(named) + ids;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t entry = at + 16 + static_cast<std::size_t>(i) * 8;
      std::uint32_t name = 0;
      // A false count cannot run on: the first entry outside the directory's bytes ends the
      // search. *offset is overwritten by each entry passed, so it means something only on true.
      if (!dir.U32(entry, &name) || !dir.U32(entry + 4, offset)) return false;
      // A named entry has the high bit of this word set, so it cannot be mistaken for id 16.
      if (!version || name == kRtVersion) return true;
    }
    return false;
  }

  Bytes image_;
  std::vector<Section> sections_;
  std::span<const std::uint8_t> resources_;
};

// Expects a code point up to 0x10FFFF that is no surrogate, which ReadWide ensures. U+00E9 becomes
// C3 A9.
void AppendUtf8(std::uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// UTF-16LE code units from `at` up to a zero unit or `end`, as UTF-8 (an
// unpaired surrogate becomes U+FFFD). *next: the offset after the zero.
std::string ReadWide(const Bytes& bytes, std::size_t at, std::size_t end, std::size_t* next) {
  std::string out;
  std::size_t pos = at;
  std::uint16_t unit = 0;
  while (pos + 2 <= end && bytes.U16(pos, &unit)) {
    pos += 2;
    // `pos` is already past the zero unit, as *next promises.
    if (unit == 0) break;
    std::uint32_t c = unit;
    if (unit >= 0xD800 && unit < 0xDC00) {
      std::uint16_t low = 0;
      if (pos + 2 <= end && bytes.U16(pos, &low) && low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
        pos += 2;
      } else {
        // The unit after a lone high surrogate is not consumed; the next round reads it by itself.
        c = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(c, &out);
  }
  if (next != nullptr) *next = pos;
  return out;
}

// Rounds up to a multiple of 4, counted from the start of the version data: 5 becomes 8, and 8
// stays.
std::size_t Align4(std::size_t offset) { return (offset + 3) & ~static_cast<std::size_t>(3); }

// One block of the version data: {length, value length, type, key, value,
// children}, all inside [at, at + length).
struct Block {
  std::string key;
  std::size_t value_at = 0;
  std::size_t value_end = 0;
  std::size_t children_at = 0;
  std::size_t end = 0;
  std::uint16_t type = 0;
};

bool ReadBlock(const Bytes& bytes, std::size_t at, std::size_t limit, Block* block) {
  std::uint16_t length = 0, value_length = 0;
  if (!bytes.U16(at, &length) || !bytes.U16(at + 2, &value_length) || !bytes.U16(at + 4, &block->type))
    return false;
  // The length includes the 6 header bytes, so a smaller one is malformed, and a block may not
  // reach past its parent. This also means each block read moves a walk forward.
  if (length < 6 || at + length > limit) return false;
  block->end = at + length;
  std::size_t after_key = 0;
  block->key = ReadWide(bytes, at + 6, block->end, &after_key);
  // Padding after the key may pass the end of the block, so it is cut there.
  block->value_at = std::min(Align4(after_key), block->end);
  // Text values count their length in characters, binary ones in bytes.
  const std::size_t value_bytes = block->type == 1 ? static_cast<std::size_t>(value_length) * 2 : value_length;
  // An overlong value is cut too, keeping value_at <= value_end <= children_at <= end. A text
  // value length of 5 means 10 bytes.
  block->value_end = std::min(block->value_at + value_bytes, block->end);
  block->children_at = std::min(Align4(block->value_end), block->end);
  return true;
}

// Calls `visit` for each child block of `parent` in order.
template <typename Visit>
void ForEachChild(const Bytes& bytes, const Block& parent, Visit visit) {
  std::size_t at = parent.children_at;
  Block child;
  // A malformed child ends the walk; those before it have been visited.
  while (at < parent.end && ReadBlock(bytes, at, parent.end, &child)) {
    visit(child);
    // Siblings start on 4-byte boundaries, while a block's own length may leave the padding out.
    const std::size_t next = Align4(child.end);
    if (next <= at) break;
    at = next;
  }
}

void ReadStringTable(const Bytes& bytes, const Block& table, ProgramVersionInfo* info) {
  ForEachChild(bytes, table, [&](const Block& entry) {
    std::optional<std::string>* field = nullptr;
    if (entry.key == "CompanyName") field = &info->company_name;
    if (entry.key == "FileDescription") field = &info->file_description;
    // The first occurrence wins, also across several matching tables, since they fill the same
    // `info`.
    if (field == nullptr || field->has_value()) return;
    *field = ReadWide(bytes, entry.value_at, entry.value_end, nullptr);
  });
}

}  // namespace

bool ReadVersionResource(std::span<const std::uint8_t> image, std::string_view string_table,
                         ProgramVersionInfo* info) {
  *info = ProgramVersionInfo{};
  PeImage pe(image);
  if (!pe.Load()) return false;
  const std::span<const std::uint8_t> data = pe.VersionData();
  if (data.empty()) return false;
  const Bytes bytes(data);
  Block root;
  if (!ReadBlock(bytes, 0, bytes.size(), &root) || root.key != "VS_VERSION_INFO") return false;
  std::uint32_t signature = 0, ms = 0, ls = 0;
  // The fixed part has 52 bytes. Without a valid one file_version stays empty, but the texts are
  // still read.
  if (root.value_end - root.value_at >= 52 && bytes.U32(root.value_at, &signature) &&
      signature == kFixedSignature && bytes.U32(root.value_at + 8, &ms) && bytes.U32(root.value_at + 12, &ls)) {
    // ms 0x000A0002 and ls 0x00030004 give 10, 2, 3, 4.
    info->file_version = std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(ms >> 16),
                                                      static_cast<std::uint16_t>(ms & 0xFFFF),
                                                      static_cast<std::uint16_t>(ls >> 16),
                                                      static_cast<std::uint16_t>(ls & 0xFFFF)};
  }
  // Three fixed levels (string file info, string table, string): nothing
  // in a file can make the walk go deeper.
  ForEachChild(bytes, root, [&](const Block& file_info) {
    if (file_info.key != "StringFileInfo") return;
    ForEachChild(bytes, file_info, [&](const Block& table) {
      if (EqualsNoCase(table.key, string_table)) ReadStringTable(bytes, table, info);
    });
  });
  // True means the resource was found; each field may still be empty.
  return true;
}

bool ReadProgramVersion(std::string_view path, std::string_view string_table, ProgramVersionInfo* info) {
  *info = ProgramVersionInfo{};
  File file;
  if (file.Open(path, OpenMode::kRead) != kSuccess) return false;
  std::uint64_t size = 0;
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  if (file.Size(&size) != kSuccess || size > kMaxProgramFileSize) return false;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
  // An empty file skips the read and is then refused by Load.
  if (!image.empty() && !file.ReadExact(image.data(), image.size())) return false;
  return ReadVersionResource(image, string_table, info);
}

}  // namespace platform::res
