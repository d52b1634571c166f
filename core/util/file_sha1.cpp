/*
 * Hashes a message piece by piece: every byte goes through AddData, which compresses full 64-byte
 * blocks into state_ and keeps the remainder in buffer_. DigestFile feeds it file chunks, and
 * Finish feeds it the padding and length before writing digest_. FormatDigest and CopyDigest read
 * digest_ alone, so they give the result only after Finish. count_ holds the message length in
 * bits and also tells how full buffer_ is, so the two must change together.
 */
#include "core/util/file_sha1.h"

#include <cstring>

#include "platform/base/status.h"
#include "platform/fs/file.h"

namespace {

constexpr std::uint32_t kInitialState[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// Files are read in chunks of this size through a buffer on the stack.
constexpr std::size_t kChunkSize = 8000;

// `bits` must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
constexpr std::uint32_t Rotl(std::uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

// Bytes 12 34 56 78 (hex) give 0x12345678 on a host of either byte order. Each byte is widened
// before its shift, so that a high bit never lands in the sign of an int.
inline std::uint32_t LoadBigEndian(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

inline void StoreBigEndian(std::uint32_t value, std::uint8_t* bytes) {
  bytes[0] = static_cast<std::uint8_t>(value >> 24);
  bytes[1] = static_cast<std::uint8_t>(value >> 16);
  bytes[2] = static_cast<std::uint8_t>(value >> 8);
  bytes[3] = static_cast<std::uint8_t>(value);
}

// The message schedule kept as a ring of sixteen words: word t replaces
// word t - 16 in place, built from words t - 3, t - 8 and t - 14.
[[gnu::always_inline]] inline std::uint32_t Schedule(std::uint32_t* w, int t) {
  // Modulo 16, t + 13, t + 8 and t + 2 are t - 3, t - 8 and t - 14. Step 16 thus mixes w[13],
  // w[8], w[2] and w[0] and overwrites w[0]; each t must run exactly once, in rising order.
  w[t & 15] = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
  return w[t & 15];
}

// One step each; the caller rotates the roles of a..e instead of moving
// the values, so every step is written out with its own constant index.
[[gnu::always_inline]] inline void Round0(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d,
                                          std::uint32_t& e, std::uint32_t* w, const std::uint8_t* block,
                                          int t) {
  // Valid for t 0 to 15 only: the index is not masked, and the word comes from the block itself.
  w[t] = LoadBigEndian(block + 4 * t);
  // The bit expression picks c where b has a 1 and d where it has a 0. It needs the old b, so b is
  // rotated afterwards.
  e += ((b & (c ^ d)) ^ d) + w[t] + 0x5A827999 + Rotl(a, 5);
  b = Rotl(b, 30);
}

[[gnu::always_inline]] inline void Round1(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d,
                                          std::uint32_t& e, std::uint32_t* w, int t) {
  e += ((b & (c ^ d)) ^ d) + Schedule(w, t) + 0x5A827999 + Rotl(a, 5);
  b = Rotl(b, 30);
}

[[gnu::always_inline]] inline void Round2(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d,
                                          std::uint32_t& e, std::uint32_t* w, int t) {
  e += (b ^ c ^ d) + Schedule(w, t) + 0x6ED9EBA1 + Rotl(a, 5);
  b = Rotl(b, 30);
}

[[gnu::always_inline]] inline void Round3(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d,
                                          std::uint32_t& e, std::uint32_t* w, int t) {
  // A result bit is 1 where at least two of b, c and d have a 1.
  e += (((b | c) & d) | (b & c)) + Schedule(w, t) + 0x8F1BBCDC + Rotl(a, 5);
  b = Rotl(b, 30);
}

[[gnu::always_inline]] inline void Round4(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d,
                                          std::uint32_t& e, std::uint32_t* w, int t) {
  e += (b ^ c ^ d) + Schedule(w, t) + 0xCA62C1D6 + Rotl(a, 5);
  b = Rotl(b, 30);
}

}  // namespace

// state_ and count_ have no initialisers of their own, so this call gives them their first values.
CFileSha1::CFileSha1() { Init(); }

CFileSha1::~CFileSha1() { Init(); }

// buffer_ needs no clearing: with a zero count the next bytes are stored from its start, and a
// block is compressed only once all 64 have been overwritten.
void CFileSha1::Init() {
  std::memcpy(state_, kInitialState, sizeof(state_));
  count_[0] = count_[1] = 0;
}

void CFileSha1::ProcessBlock(std::uint32_t state[5], const std::uint8_t block[64]) {
  std::uint32_t w[16];
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

  // Written out step by step: the loop form costs a good share of the
  // throughput when whole program files are hashed.
  Round0(a, b, c, d, e, w, block, 0);
  // After a step, e holds the new first word and b the rotated third one, so the next call passes
  // the names shifted by one place. The pattern repeats every five steps.
  Round0(e, a, b, c, d, w, block, 1);
  Round0(d, e, a, b, c, w, block, 2);
  Round0(c, d, e, a, b, w, block, 3);
  Round0(b, c, d, e, a, w, block, 4);
  Round0(a, b, c, d, e, w, block, 5);
  Round0(e, a, b, c, d, w, block, 6);
  Round0(d, e, a, b, c, w, block, 7);
  Round0(c, d, e, a, b, w, block, 8);
  Round0(b, c, d, e, a, w, block, 9);
  Round0(a, b, c, d, e, w, block, 10);
  Round0(e, a, b, c, d, w, block, 11);
  Round0(d, e, a, b, c, w, block, 12);
  Round0(c, d, e, a, b, w, block, 13);
  Round0(b, c, d, e, a, w, block, 14);
  Round0(a, b, c, d, e, w, block, 15);
  // From here on the block is no longer read: each word is derived from the sixteen before it.
  Round1(e, a, b, c, d, w, 16);
  Round1(d, e, a, b, c, w, 17);
  Round1(c, d, e, a, b, w, 18);
  Round1(b, c, d, e, a, w, 19);
  Round2(a, b, c, d, e, w, 20);
  Round2(e, a, b, c, d, w, 21);
  Round2(d, e, a, b, c, w, 22);
  Round2(c, d, e, a, b, w, 23);
  Round2(b, c, d, e, a, w, 24);
  Round2(a, b, c, d, e, w, 25);
  Round2(e, a, b, c, d, w, 26);
  Round2(d, e, a, b, c, w, 27);
  Round2(c, d, e, a, b, w, 28);
  Round2(b, c, d, e, a, w, 29);
  Round2(a, b, c, d, e, w, 30);
  Round2(e, a, b, c, d, w, 31);
  Round2(d, e, a, b, c, w, 32);
  Round2(c, d, e, a, b, w, 33);
  Round2(b, c, d, e, a, w, 34);
  Round2(a, b, c, d, e, w, 35);
  Round2(e, a, b, c, d, w, 36);
  Round2(d, e, a, b, c, w, 37);
  Round2(c, d, e, a, b, w, 38);
  Round2(b, c, d, e, a, w, 39);
  Round3(a, b, c, d, e, w, 40);
  Round3(e, a, b, c, d, w, 41);
  Round3(d, e, a, b, c, w, 42);
  Round3(c, d, e, a, b, w, 43);
  Round3(b, c, d, e, a, w, 44);
  Round3(a, b, c, d, e, w, 45);
  Round3(e, a, b, c, d, w, 46);
  Round3(d, e, a, b, c, w, 47);
  Round3(c, d, e, a, b, w, 48);
  Round3(b, c, d, e, a, w, 49);
  Round3(a, b, c, d, e, w, 50);
  Round3(e, a, b, c, d, w, 51);
  Round3(d, e, a, b, c, w, 52);
  Round3(c, d, e, a, b, w, 53);
  Round3(b, c, d, e, a, w, 54);
  Round3(a, b, c, d, e, w, 55);
  Round3(e, a, b, c, d, w, 56);
  Round3(d, e, a, b, c, w, 57);
  Round3(c, d, e, a, b, w, 58);
  Round3(b, c, d, e, a, w, 59);
  Round4(a, b, c, d, e, w, 60);
  Round4(e, a, b, c, d, w, 61);
  Round4(d, e, a, b, c, w, 62);
  Round4(c, d, e, a, b, w, 63);
  Round4(b, c, d, e, a, w, 64);
  Round4(a, b, c, d, e, w, 65);
  Round4(e, a, b, c, d, w, 66);
  Round4(d, e, a, b, c, w, 67);
  Round4(c, d, e, a, b, w, 68);
  Round4(b, c, d, e, a, w, 69);
  Round4(a, b, c, d, e, w, 70);
  Round4(e, a, b, c, d, w, 71);
  Round4(d, e, a, b, c, w, 72);
  Round4(c, d, e, a, b, w, 73);
  Round4(b, c, d, e, a, w, 74);
  Round4(a, b, c, d, e, w, 75);
  Round4(e, a, b, c, d, w, 76);
  Round4(d, e, a, b, c, w, 77);
  Round4(c, d, e, a, b, w, 78);
  Round4(b, c, d, e, a, w, 79);

  // 80 steps are a multiple of five, so each name is back in its own role and can be added to its
  // state word, modulo 2^32.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void CFileSha1::AddData(const std::uint8_t* data, std::size_t count) {
  if (count == 0) return;
  // Bits to bytes, modulo 64: the number of bytes waiting in buffer_.
  std::size_t index = (count_[0] >> 3) & 63;
  // Added in 64 bits so that a carry out of the low word reaches the high one.
  std::uint64_t bits = ((std::uint64_t{count_[1]} << 32) | count_[0]) + std::uint64_t{count} * 8;
  count_[0] = static_cast<std::uint32_t>(bits);
  count_[1] = static_cast<std::uint32_t>(bits >> 32);

  std::size_t done = 0;
  // With 60 bytes waiting and 100 added, 4 complete the buffered block, 64 are compressed straight
  // from `data` and 32 are left for the buffer. A block is compressed as soon as it is full, so
  // buffer_ holds at most 63 bytes between calls.
  if (count >= 64 - index) {
    done = 64 - index;
    std::memcpy(buffer_ + index, data, done);
    ProcessBlock(state_, buffer_);
    for (; done + 64 <= count; done += 64) ProcessBlock(state_, data + done);
    index = 0;
  }
  std::memcpy(buffer_ + index, data + done, count - done);
}

// A file of exactly 16000 bytes takes a third read, which brings 0 bytes and ends the loop;
// AddData ignores the empty chunk.
bool CFileSha1::DigestFile(std::string_view path) {
  platform::File file;
  if (file.Open(path, platform::OpenMode::kRead) != platform::kSuccess) return false;
  std::uint8_t chunk[kChunkSize];
  for (;;) {
    std::size_t got = 0;
    platform::Status status = file.Read(chunk, sizeof(chunk), &got);
    // Only the bytes that came: a short chunk must not hash what an
    // earlier chunk left in the buffer.
    AddData(chunk, got);
    if (status != platform::kSuccess) return false;
    if (got < sizeof(chunk)) return true;  // Read stops early only at the end
  }
}

void CFileSha1::Finish() {
  std::uint8_t length[8];
  // Saved before the padding is added, because AddData counts the padding bytes too. High word
  // first, as the length is stored big-endian.
  StoreBigEndian(count_[1], length);
  StoreBigEndian(count_[0], length + 4);

  // 0x80, then zeros up to 56 bytes into a block, then the length.
  static constexpr std::uint8_t kPadding[64] = {0x80};
  // With 3 bytes waiting, 53 of padding reach byte 56. With 60 waiting the length no longer fits,
  // so 60 of padding run on to byte 56 of the next block.
  std::size_t index = (count_[0] >> 3) & 63;
  AddData(kPadding, index < 56 ? 56 - index : 120 - index);
  // These 8 bytes fill the block exactly, so the last compression happens here and state_ is final
  // for the loop below.
  AddData(length, sizeof(length));

  for (int i = 0; i < 5; ++i) StoreBigEndian(state_[i], digest_ + 4 * i);

  // digest_ is left out of the wipe, as the formatting methods still need it.
  std::memset(buffer_, 0, sizeof(buffer_));
  std::memset(state_, 0, sizeof(state_));
  count_[0] = count_[1] = 0;
}

void CFileSha1::FormatDigest(std::string* text, int kind) const {
  static constexpr char kHex[] = "0123456789abcdef";
  // A byte of 10 gives "0a" in kind 0 and "10" in kind 1, which does not pad.
  switch (kind) {
    case 0:
      for (std::uint8_t byte : digest_) {
        *text += kHex[byte >> 4];
        *text += kHex[byte & 15];
      }
      break;
    case 1:
      for (std::size_t i = 0; i < kDigestSize; ++i) {
        if (i > 0) *text += ' ';
        *text += std::to_string(digest_[i]);
      }
      break;
    default:
      *text = "Error: Unknown report type!";
      break;
  }
}

void CFileSha1::CopyDigest(std::uint8_t* out) const { std::memcpy(out, digest_, kDigestSize); }
