/*
 * Computes the digest in one pass over the file, so memory use does not grow with its size.
 * Sha1OfFile reads 64 KiB chunks and feeds whole 64-byte blocks to Block, which updates the
 * five-word state h. Bytes that do not fill a block wait in tail, where the padding and the
 * message length are added after the last read.
 */
#include "sim/sha1.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace sim {
namespace {

// n must be from 1 to 31, since a shift by 32 bits is undefined.
std::uint32_t Rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void Block(std::uint32_t h[5], const std::uint8_t* p) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = (std::uint32_t{p[4 * i]} << 24) | (std::uint32_t{p[4 * i + 1]} << 16) |
           (std::uint32_t{p[4 * i + 2]} << 8) | p[4 * i + 3];
  }
  for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f = 0;
    std::uint32_t k = 0;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = t;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

}  // namespace

bool Sha1OfFile(const std::filesystem::path& path, Sha1Digest* digest) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::uint64_t total = 0;
  std::vector<std::uint8_t> chunk(64 * 1024);
  std::uint8_t tail[128];
  std::size_t tail_length = 0;
  for (;;) {
    file.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(file.gcount());
    // A short read at the end of the file sets the eof and fail bits but not bad, so only a real
    // read error returns here, with the digest untouched.
    if (file.bad()) return false;
    total += got;
    std::size_t at = 0;
    if (tail_length > 0) {
      const std::size_t take = std::min(64 - tail_length, got);
      std::memcpy(tail + tail_length, chunk.data(), take);
      tail_length += take;
      at = take;
      if (tail_length == 64) {
        Block(h, tail);
        tail_length = 0;
      }
    }
    for (; at + 64 <= got; at += 64) Block(h, chunk.data() + at);
    std::memcpy(tail + tail_length, chunk.data() + at, got - at);
    tail_length += got - at;
    if (got < chunk.size()) break;
  }
  tail[tail_length++] = 0x80;
  // The length needs the last eight bytes. A tail of 55 bytes becomes 56 with the 0x80 mark and
  // fits one block; a tail of 56 becomes 57 and needs a second.
  const std::size_t padded = tail_length <= 56 ? 64 : 128;
  std::memset(tail + tail_length, 0, padded - tail_length);
  const std::uint64_t bits = total * 8;
  // Written from the last byte backwards, which makes it big-endian: a 3-byte file has 24 bits and
  // puts 0x18 in tail[63].
  for (int i = 0; i < 8; ++i)
    tail[padded - 1 - static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  Block(h, tail);
  if (padded == 128) Block(h, tail + 64);
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 4; ++j)
      (*digest)[static_cast<std::size_t>(4 * i + j)] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
  }
  return true;
}

}  // namespace sim
