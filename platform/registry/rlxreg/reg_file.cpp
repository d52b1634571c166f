// Reading and writing the .reg text form. Plain functions of their input
// and the registry calls they make; no shared state (see reg_file.h).
#include "platform/registry/rlxreg/reg_file.h"

#include <cstdio>
#include <utility>

#include "platform/registry/rlxreg/key_name.h"
#include "platform/registry/rlxreg/utf16.h"

namespace rlxreg {
namespace {

using platform::RegType;

// Checked only after a byte and its comma are in place, so a wrapped line comes out slightly
// longer than this.
constexpr std::size_t kHexLineWidth = 76;

// A carriage return is stripped at the back only, which is what lets CRLF files parse after
// splitting on LF.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Escapes just the backslash and the quote, the same two characters ParseQuoted accepts after a
// backslash: C:\App goes out as "C:\\App". Line breaks pass through as they are, so value data
// must pass FitsQuotedForm first.
void AppendQuoted(std::string_view text, std::string* out) {
  out->push_back('"');
  for (char c : text) {
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

// True when "..." gives back exactly these bytes: one NUL, at the end, and
// nothing that would break the line.
bool FitsQuotedForm(std::string_view data) {
  // The quoted form has no place to show the final NUL; ParseValueData adds it back. So "ab" plus
  // one NUL fits, while empty data, "ab" without a NUL and "a NUL b NUL" do not.
  if (data.empty() || data.back() != '\0') return false;
  data.remove_suffix(1);
  // The explicit length 3 is needed because the literal starts with a NUL; without it the view
  // would be empty and nothing would ever be found.
  return data.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

// `kind` and the bytes as "xx,xx,...", continued on the next line with
// a trailing backslash once the line (which began at `line_start` in
// *out) reaches kHexLineWidth.
void AppendHex(std::size_t line_start, std::string_view kind, std::string_view data, std::string* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  *out += kind;
  // Worked example: `"Digest"=hex:` takes 13 characters and each byte with its comma 3, so the
  // first line breaks after 21 bytes (13 + 63 = 76). Continuation lines start with two spaces and
  // break after 25 bytes.
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    out->push_back(kDigits[byte >> 4]);
    out->push_back(kDigits[byte & 15]);
    // The last byte gets neither comma nor line break, since ParseHexBytes refuses an empty item
    // after a trailing comma.
    if (i + 1 == data.size()) break;
    out->push_back(',');
    if (out->size() - line_start >= kHexLineWidth) {
      *out += "\\\n";
      // Measured from before the indent, so the two spaces count towards the width. The reader
      // trims them off again when it joins the lines.
      line_start = out->size();
      *out += "  ";
    }
  }
  out->push_back('\n');
}

void AppendValue(std::string_view name, RegType type, std::string_view data, std::string* out) {
  // Taken before the name is written, so that AppendHex counts the name as part of the first
  // line's width.
  const std::size_t line_start = out->size();
  if (name.empty()) {
    *out += '@';
  } else {
    AppendQuoted(name, out);
  }
  *out += '=';
  // The readable forms are used only when they restore the exact bytes. A text that does not fit,
  // or a dword that is not 4 bytes long, falls through to hex(type): with its type number.
  if (type == platform::kRegSz && FitsQuotedForm(data)) {
    AppendQuoted(data.substr(0, data.size() - 1), out);
    *out += '\n';
  } else if (type == platform::kRegDword && data.size() == 4) {
    std::uint32_t value = 0;
    // Stored dwords are little-endian, so the loop starts from the highest byte: 0a 00 00 00
    // becomes dword:0000000a.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(data[i]);
    char text[24];
    std::snprintf(text, sizeof text, "dword:%08x\n", value);
    *out += text;
  } else if (type == platform::kRegBinary) {
    AppendHex(line_start, "hex:", data, out);
  } else {
    char kind[24];
    // The type is printed in hex, and ParseValueData reads it back as hex. Even 8 digits need only
    // 15 characters with the NUL.
    std::snprintf(kind, sizeof kind, "hex(%x):", type);
    AppendHex(line_start, kind, data, out);
  }
}

// The line that opens the section of the key named `name` (and `sub_path`
// below it, when not empty), with the blank line before it.
void AppendSection(std::string_view name, std::string_view sub_path, std::string* out) {
  *out += "\n[";
  *out += name;
  if (!sub_path.empty()) {
    *out += '\\';
    *out += sub_path;
  }
  *out += "]\n";
}

// The text of a walk (RegKey::WalkTree), handed to a sink in pieces.
class StreamedText final : public platform::KeyWalkVisitor {
 public:
  // Pieces of about this size: large enough that writing them costs little,
  // small enough that the text never grows with the hive.
  static constexpr std::size_t kPieceSize = 64 * 1024;

  // Keeps a reference to `sink`, not a copy, so the function must outlive this object. The header
  // line is buffered here and leaves with the first piece.
  StreamedText(std::string name, const std::function<bool(std::string_view)>& sink)
      : name_(std::move(name)), sink_(sink) {
    // The extra quarter leaves room for the entry that crosses the limit, as the size is checked
    // only after appending. A large value can still make the string grow.
    text_.reserve(kPieceSize + kPieceSize / 4);
    text_.append(kRegedit4Header).append("\n");
  }

  platform::Status Key(std::string_view sub_path) override {
    AppendSection(name_, sub_path, &text_);
    // Flushing happens between whole entries, so a piece never ends in the middle of a section
    // line or a value. A refused piece comes back to the walk as the failing status.
    return text_.size() < kPieceSize ? platform::kSuccess : Flush();
  }
  platform::Status Value(std::string_view name, RegType type, std::string_view data) override {
    AppendValue(name, type, data, &text_);
    return text_.size() < kPieceSize ? platform::kSuccess : Flush();
  }
  // Hands over what is left.
  platform::Status Flush() {
    // Calls the sink even when the buffer is empty, which happens at the end if the last entry has
    // just triggered a flush.
    if (!sink_(text_)) return platform::kErrorWriteFault;
    text_.clear();
    return platform::kSuccess;
  }

 private:
  const std::string name_;
  const std::function<bool(std::string_view)>& sink_;
  std::string text_;
};

// "xx,xx,..." possibly empty.
bool ParseHexBytes(std::string_view text, std::string* out) {
  text = Trim(text);
  // No bytes at all is valid: `hex:` alone gives an empty value.
  if (text.empty()) return true;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view item = Trim(text.substr(0, comma));
    // One or two digits make a byte, so "1" reads as 01 and the result cannot exceed 255. An empty
    // item, as in "01,,02" or after a trailing comma, is an error.
    if (item.empty() || item.size() > 2) return false;
    int value = 0;
    for (char c : item) {
      int digit = HexDigitValue(c);
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    out->push_back(static_cast<char>(value));
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// Reads a quoted string at the front of `text`; `rest` gets what follows.
bool ParseQuoted(std::string_view text, std::string* out, std::string_view* rest) {
  // Appends to *out as it goes, so a failed call can leave part of the string there; `rest` is set
  // only on success.
  if (text.empty() || text[0] != '"') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *rest = text.substr(i + 1);
      return true;
    }
    if (c == '\\') {
      // Other escapes are refused, not taken literally: "C:\Temp" with a single backslash is an
      // error.
      if (i + 1 == text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return false;
      // Steps over the escaped character so that an escaped quote does not end the string.
      c = text[++i];
    }
    out->push_back(c);
  }
  return false;
}

// True for the types whose data a version 5 file gives as UTF-16LE text.
bool IsTextType(RegType type) {
  return type == platform::kRegSz || type == platform::kRegExpandSz || type == platform::kRegMultiSz;
}

// `wide_text`: the file is version 5, so hex data of text types is UTF-16LE.
bool ParseValueData(std::string_view text, bool wide_text, RegFileValue* value, std::string* what) {
  if (!text.empty() && text[0] == '"') {
    std::string_view rest;
    // Only blanks may follow the closing quote; even a comment there makes the value bad.
    if (!ParseQuoted(text, &value->data, &rest) || !Trim(rest).empty()) {
      *what = "bad string (escape \\ and \" with a backslash)";
      return false;
    }
    value->type = platform::kRegSz;
    // Restores the NUL that AppendValue left out, so "" is stored as one NUL byte, not as empty
    // data. `wide_text` plays no part here because DecodeFile has already made the text UTF-8.
    value->data.push_back('\0');
    return true;
  }
  if (text.starts_with("dword:")) {
    std::string_view digits = Trim(text.substr(6));
    std::uint32_t number = 0;
    // Eight hex digits fill 32 bits exactly, so the limit keeps `number` from overflowing. After a
    // bad digit the sum is meaningless, but `ok` stays false and it is dropped.
    bool ok = !digits.empty() && digits.size() <= 8;
    for (char c : digits)
      ok = ok && HexDigitValue(c) >= 0, number = number * 16 + static_cast<std::uint32_t>(HexDigitValue(c));
    if (!ok) {
      *what = "bad dword (up to 8 hex digits)";
      return false;
    }
    value->type = platform::kRegDword;
    // Lowest byte first, the reverse of the loop in AppendValue: dword:0000000a is stored as 0a 00
    // 00 00.
    for (int i = 0; i < 4; ++i) value->data.push_back(static_cast<char>(number >> (8 * i)));
    return true;
  }
  std::string_view bytes;
  if (text.starts_with("hex:")) {
    value->type = platform::kRegBinary;
    bytes = text.substr(4);
  } else if (text.starts_with("hex(")) {
    std::size_t close = text.find("):");
    // With no "):" found the number is taken as empty, which fails the check below before `close`
    // is used again.
    std::string_view number = text.substr(4, close == std::string_view::npos ? 0 : close - 4);
    std::uint64_t type = 0;
    bool ok = !number.empty() && number.size() <= 8;
    for (char c : number)
      ok = ok && HexDigitValue(c) >= 0, type = type * 16 + static_cast<std::uint64_t>(HexDigitValue(c));
    if (!ok) {
      *what = "bad hex(type)";
      return false;
    }
    value->type = static_cast<RegType>(type);
    bytes = text.substr(close + 2);
  } else {
    *what = "unknown value form (expected \"text\", dword:, hex: or hex(type):)";
    return false;
  }
  if (!ParseHexBytes(bytes, &value->data)) {
    *what = "bad hex bytes (expected xx,xx,...)";
    return false;
  }
  // In a version 5 file hex(1):61,00,00,00 is the two units "a" and NUL and is stored as 61 00;
  // under REGEDIT4 the same line keeps all four bytes. Other types are never converted.
  if (wide_text && IsTextType(value->type)) {
    // A separate string, because the conversion reads value->data while it appends its output.
    std::string narrow;
    if (!Utf16LeToUtf8(value->data, &narrow)) {
      *what = "hex(" + std::to_string(value->type) + ") data is not UTF-16LE text";
      return false;
    }
    value->data = std::move(narrow);
  }
  return true;
}

// The file's text as UTF-8 in *text, from the encodings files come in.
bool DecodeFile(std::string_view bytes, std::string* text, std::string* error) {
  auto unknown = [&](const char* what) {
    *error =
        std::string("unknown encoding (") + what + "); expected UTF-8, or UTF-16LE with a byte-order mark";
    return false;
  };
  // Must come before the UTF-16 tests: the little-endian UTF-32 mark FF FE 00 00 starts with the
  // UTF-16LE mark FF FE. The explicit lengths keep the NULs in the patterns.
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
      bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
    return unknown("UTF-32");
  if (bytes.starts_with("\xFE\xFF")) return unknown("UTF-16 big-endian");
  if (bytes.starts_with("\xFF\xFE")) {
    if (!Utf16LeToUtf8(bytes.substr(2), text)) {
      *error = "bad UTF-16LE text (odd length or an unpaired surrogate)";
      return false;
    }
    // Text holds no NUL character in either encoding: one inside a value
    // name could be stored but never written back.
    if (text->find('\0') != std::string::npos) {
      *error = "a NUL character in the text";
      return false;
    }
    return true;
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // Plain ASCII saved as UTF-16 has a NUL in every character, so this catches such files when the
  // mark is absent.
  if (bytes.find('\0') != std::string_view::npos)
    return unknown("NUL bytes in the text: UTF-16 without a byte-order mark?");
  *text = bytes;
  return true;
}

}  // namespace

// Callers rely on the negative result to detect a bad digit, so it must be tested before the value
// is used.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the whole input first, then handles one logical line at a time, adding values to the
// last section. On failure *sections keeps what was parsed before the bad line.
bool ParseRegFile(std::string_view bytes, std::vector<RegFileSection>* sections, std::string* error) {
  sections->clear();
  std::string decoded;
  if (!DecodeFile(bytes, &decoded, error)) return false;
  // A view into `decoded`, which must stay unchanged while the loop consumes it.
  std::string_view text = decoded;
  bool header_seen = false;
  bool wide_text = false;
  std::size_t line_number = 0;
  auto fail = [&](std::size_t at, const std::string& what) {
    *error = "line " + std::to_string(at) + ": " + what;
    return false;
  };
  while (!text.empty()) {
    // One logical line: physical lines joined while they end with '\'.
    std::size_t first_line = line_number + 1;
    std::string line;
    while (true) {
      std::size_t end = text.find('\n');
      std::string_view physical = Trim(text.substr(0, end));
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      ++line_number;
      // Key lines are never continued, and a backslash on the file's last line stays in the text
      // because nothing follows to join.
      if (!physical.empty() && physical.back() == '\\' && !physical.starts_with("[") && !text.empty()) {
        // `"a"=hex:01,\` followed by `  02` becomes `"a"=hex:01,02`.
        physical.remove_suffix(1);
        line += physical;
        continue;
      }
      line += physical;
      break;
    }
    std::string_view view = Trim(line);
    // Comes before the header test, so blank and comment lines may precede the header.
    if (view.empty() || view[0] == ';') continue;
    if (!header_seen) {
      // The match is exact, including case.
      if (view != kRegedit5Header && view != kRegedit4Header) {
        return fail(first_line, "expected \"" + std::string(kRegedit5Header) + "\" or \"" +
                                    std::string(kRegedit4Header) + "\"");
      }
      header_seen = true;
      wide_text = view == kRegedit5Header;
      continue;
    }
    if (view[0] == '[') {
      // Also guards the substr below: a lone "[" fails here, so the line has at least two
      // characters.
      if (view.back() != ']') return fail(first_line, "a key line must end with ]");
      std::string_view name = view.substr(1, view.size() - 2);
      RegFileSection section;
      if (!name.empty() && name[0] == '-') {
        section.remove = true;
        name.remove_prefix(1);
      }
      if (!ParseKeyName(name, &section.root, &section.path)) {
        return fail(first_line, "unknown root in [" + std::string(name) + "] (use HKLM, HKCU or HKCR)");
      }
      if (section.remove && section.path.empty()) return fail(first_line, "a hive's root cannot be deleted");
      sections->push_back(std::move(section));
      continue;
    }
    // Values need an open key, and a [-key] section closes the one before it, so no value can
    // attach to a deletion.
    if (sections->empty() || sections->back().remove) {
      return fail(first_line, "a value outside a [key] section");
    }
    RegFileValue value;
    std::string_view rest;
    if (view[0] == '@') {
      rest = view.substr(1);
    } else if (!ParseQuoted(view, &value.name, &rest)) {
      return fail(first_line, "expected \"name\"= or @=");
    }
    rest = Trim(rest);
    if (rest.empty() || rest[0] != '=') return fail(first_line, "expected = after the value name");
    std::string what;
    if (!ParseValueData(Trim(rest.substr(1)), wide_text, &value, &what)) return fail(first_line, what);
    // Repeated names or sections are not merged; they stay as separate entries in file order.
    sections->back().values.push_back(std::move(value));
  }
  // Reached too when the file holds only blanks and comments.
  if (!header_seen) return fail(line_number, "the file is empty");
  return true;
}

platform::Status WriteRegFile(const platform::RegKey& key, platform::RegRoot root, const std::string& path,
                              std::string* out) {
  *out = std::string(kRegedit4Header) + "\n";
  return AppendRegSections(key, root, path, out);
}

// Writes a key's values before descending, so each value follows its own section line. On failure
// *out keeps the text appended so far.
platform::Status AppendRegSections(const platform::RegKey& key, platform::RegRoot root,
                                   const std::string& path, std::string* out) {
  AppendSection(FullKeyName(root, path), "", out);
  std::string name;
  platform::RegType type = 0;
  std::vector<std::uint8_t> data;
  platform::Status status = platform::kSuccess;
  for (std::uint32_t i = 0; (status = key.EnumValue(i, &name, &type, &data)) == platform::kSuccess; ++i) {
    AppendValue(name, type, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), out);
  }
  // Running out of items is the normal end of the enumeration; any other status is a real failure.
  if (status != platform::kErrorNoMoreItems) return status;
  for (std::uint32_t i = 0; (status = key.EnumSubKey(i, &name)) == platform::kSuccess; ++i) {
    platform::RegKey child;
    if (platform::Status s = key.OpenSubKey(name, platform::kKeyRead, &child); s != platform::kSuccess)
      return s;
    // The root's own path is empty, so its children get "Software", not "\Software".
    std::string child_path = path.empty() ? name : path + "\\" + name;
    if (platform::Status s = AppendRegSections(child, root, child_path, out); s != platform::kSuccess)
      return s;
  }
  return status == platform::kErrorNoMoreItems ? platform::kSuccess : status;
}

platform::Status StreamRegFile(const platform::RegKey& key, platform::RegRoot root, const std::string& path,
                               const std::function<bool(std::string_view)>& sink) {
  StreamedText text(FullKeyName(root, path), sink);
  // After a failed walk the buffered rest is not handed over; after a good one the final Flush
  // delivers what never reached the piece size.
  if (platform::Status s = key.WalkTree(&text); s != platform::kSuccess) return s;
  return text.Flush();
}

}  // namespace rlxreg
