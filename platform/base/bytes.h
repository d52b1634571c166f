// Little-endian encoding of integers into byte buffers, for the fixed-size
// records exchanged with the engines' devices and the agent's pipe, whose
// layouts are little-endian whatever the host.
//
// Two levels:
//  - PutLe32(span, offset, value) / GetLe32(span, offset) and friends address
//    a field at a fixed offset of a record. They never touch memory outside
//    the span: a Put that does not fit writes nothing and returns false, a
//    Get that does not fit reads nothing and returns 0.
//  - ByteWriter / ByteReader walk a buffer field after field. Any operation
//    that would run past the end fails, leaves the buffer and position as
//    they were and marks the cursor failed; later operations then fail too,
//    so a whole record can be encoded and checked once with ok().
//
// Plus ReadFixedString / WriteFixedString for NUL-terminated text fields of a
// fixed size. Everything here is header-only and touches only the buffers
// passed in; a buffer shared between threads needs the caller's lock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {
namespace bytes_detail {

inline bool Fits(std::size_t buffer_size, std::size_t offset, std::size_t length) {
  return offset <= buffer_size && buffer_size - offset >= length;
}

template <typename T>
bool PutLe(std::span<std::uint8_t> buffer, std::size_t offset, T value) {
  static_assert(std::is_integral_v<T>);
  if (!Fits(buffer.size(), offset, sizeof(T))) return false;
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    buffer[offset + i] = static_cast<std::uint8_t>(bits & 0xFF);
    bits = static_cast<decltype(bits)>(bits >> 4 >> 4);  // two steps: a single >> 8 is invalid for u8
  }
  return true;
}

template <typename T>
T GetLe(std::span<const std::uint8_t> buffer, std::size_t offset) {
  static_assert(std::is_integral_v<T>);
  if (!Fits(buffer.size(), offset, sizeof(T))) return 0;
  std::make_unsigned_t<T> bits = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) {
    bits = static_cast<decltype(bits)>((bits << 4 << 4) | buffer[offset + i]);
  }
  return static_cast<T>(bits);
}

}  // namespace bytes_detail

// Field access at a fixed offset. Put*: true when the value fit and was
// written, false (nothing written) otherwise. Get*: the value, or 0 when the
// field does not lie wholly inside the buffer.
inline bool PutU8(std::span<std::uint8_t> b, std::size_t offset, std::uint8_t v) {
  return bytes_detail::PutLe(b, offset, v);
}
inline bool PutLe16(std::span<std::uint8_t> b, std::size_t offset, std::uint16_t v) {
  return bytes_detail::PutLe(b, offset, v);
}
inline bool PutLe32(std::span<std::uint8_t> b, std::size_t offset, std::uint32_t v) {
  return bytes_detail::PutLe(b, offset, v);
}
inline bool PutLe64(std::span<std::uint8_t> b, std::size_t offset, std::uint64_t v) {
  return bytes_detail::PutLe(b, offset, v);
}
inline bool PutLeI32(std::span<std::uint8_t> b, std::size_t offset, std::int32_t v) {
  return bytes_detail::PutLe(b, offset, v);
}
inline bool PutLeI64(std::span<std::uint8_t> b, std::size_t offset, std::int64_t v) {
  return bytes_detail::PutLe(b, offset, v);
}

inline std::uint8_t GetU8(std::span<const std::uint8_t> b, std::size_t offset) {
  return bytes_detail::GetLe<std::uint8_t>(b, offset);
}
inline std::uint16_t GetLe16(std::span<const std::uint8_t> b, std::size_t offset) {
  return bytes_detail::GetLe<std::uint16_t>(b, offset);
}
inline std::uint32_t GetLe32(std::span<const std::uint8_t> b, std::size_t offset) {
  return bytes_detail::GetLe<std::uint32_t>(b, offset);
}
inline std::uint64_t GetLe64(std::span<const std::uint8_t> b, std::size_t offset) {
  return bytes_detail::GetLe<std::uint64_t>(b, offset);
}
inline std::int32_t GetLeI32(std::span<const std::uint8_t> b, std::size_t offset) {
  return bytes_detail::GetLe<std::int32_t>(b, offset);
}
inline std::int64_t GetLeI64(std::span<const std::uint8_t> b, std::size_t offset) {
  return bytes_detail::GetLe<std::int64_t>(b, offset);
}

// The text of a fixed-size field: its bytes up to the first NUL, or all of
// them when there is none. Never reads past the field.
inline std::string ReadFixedString(std::span<const std::uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return std::string(field.begin(), end);
}

// Stores `text` in a fixed-size field: at most field.size() - 1 bytes of it,
// then zeros up to the field's end, so the field is always NUL-terminated
// and holds no stale bytes. Returns false when the text had to be cut (an
// empty field holds nothing, so it returns false for any text). Text with an
// embedded NUL is stored as is and reads back up to that NUL.
inline bool WriteFixedString(std::span<std::uint8_t> field, std::string_view text) {
  if (field.empty()) return false;
  const std::size_t copied = std::min(text.size(), field.size() - 1);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), copied, field.begin());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(copied), field.end(), std::uint8_t{0});
  return copied == text.size();
}

namespace bytes_detail {

// What the writer and the reader share: the buffer, the position and the
// failed flag that makes one overrun fail every later operation.
template <typename Byte>
class Cursor {
 public:
  std::size_t position() const { return position_; }
  std::size_t remaining() const { return buffer_.size() - position_; }
  // False once any operation has failed.
  bool ok() const { return !failed_; }

 protected:
  explicit Cursor(std::span<Byte> buffer) : buffer_(buffer) {}

  bool Reserve(std::size_t length) {
    if (failed_ || !Fits(buffer_.size(), position_, length)) {
      failed_ = true;
      return false;
    }
    return true;
  }

  std::span<Byte> buffer_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace bytes_detail

// Writes fields one after the other into a caller-owned buffer, which must
// outlive the writer. One thread at a time.
class ByteWriter : public bytes_detail::Cursor<std::uint8_t> {
 public:
  explicit ByteWriter(std::span<std::uint8_t> buffer) : Cursor(buffer) {}

  // Each returns true when the field was written and the position moved past
  // it; false when the writer has failed (now or before), nothing written.
  bool PutU8(std::uint8_t v) { return Put(v); }
  bool PutLe16(std::uint16_t v) { return Put(v); }
  bool PutLe32(std::uint32_t v) { return Put(v); }
  bool PutLe64(std::uint64_t v) { return Put(v); }
  bool PutLeI32(std::int32_t v) { return Put(v); }
  bool PutLeI64(std::int64_t v) { return Put(v); }

  // Copies raw bytes.
  bool PutBytes(std::span<const std::uint8_t> data) {
    if (!Reserve(data.size())) return false;
    std::copy(data.begin(), data.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += data.size();
    return true;
  }

  // Writes `count` zero bytes (padding, reserved fields).
  bool PutZeros(std::size_t count) {
    if (!Reserve(count)) return false;
    std::fill_n(buffer_.begin() + static_cast<std::ptrdiff_t>(position_), count, std::uint8_t{0});
    position_ += count;
    return true;
  }

  // A fixed-size text field of `field_size` bytes, written with
  // WriteFixedString. A text that does not fit is cut, which does not fail
  // the writer; *was_cut (when given) tells whether that happened.
  bool PutFixedString(std::size_t field_size, std::string_view text, bool* was_cut = nullptr) {
    if (was_cut != nullptr) *was_cut = false;
    if (!Reserve(field_size)) return false;
    const bool whole = WriteFixedString(buffer_.subspan(position_, field_size), text);
    if (was_cut != nullptr) *was_cut = !whole;
    position_ += field_size;
    return true;
  }

 private:
  template <typename T>
  bool Put(T value) {
    if (!Reserve(sizeof(T))) return false;
    bytes_detail::PutLe(buffer_, position_, value);
    position_ += sizeof(T);
    return true;
  }
};

// Reads fields one after the other from a caller-owned buffer, which must
// outlive the reader. One thread at a time.
class ByteReader : public bytes_detail::Cursor<const std::uint8_t> {
 public:
  explicit ByteReader(std::span<const std::uint8_t> buffer) : Cursor(buffer) {}

  // Each returns true and stores the field in *value when it lies inside the
  // buffer; otherwise stores 0 (an empty string, untouched bytes) and
  // returns false, and the reader has failed.
  bool GetU8(std::uint8_t* value) { return Get(value); }
  bool GetLe16(std::uint16_t* value) { return Get(value); }
  bool GetLe32(std::uint32_t* value) { return Get(value); }
  bool GetLe64(std::uint64_t* value) { return Get(value); }
  bool GetLeI32(std::int32_t* value) { return Get(value); }
  bool GetLeI64(std::int64_t* value) { return Get(value); }

  // Copies out.size() raw bytes.
  bool GetBytes(std::span<std::uint8_t> out) {
    if (!Reserve(out.size())) return false;
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(position_), out.size(), out.begin());
    position_ += out.size();
    return true;
  }

  // Moves past `count` bytes (padding, reserved fields).
  bool Skip(std::size_t count) {
    if (!Reserve(count)) return false;
    position_ += count;
    return true;
  }

  // A fixed-size text field read with ReadFixedString.
  bool GetFixedString(std::size_t field_size, std::string* text) {
    text->clear();
    if (!Reserve(field_size)) return false;
    *text = ReadFixedString(buffer_.subspan(position_, field_size));
    position_ += field_size;
    return true;
  }

 private:
  template <typename T>
  bool Get(T* value) {
    *value = 0;
    if (!Reserve(sizeof(T))) return false;
    *value = bytes_detail::GetLe<T>(buffer_, position_);
    position_ += sizeof(T);
    return true;
  }
};

}  // namespace platform
