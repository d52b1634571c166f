// CFileSha1: the SHA-1 digest (FIPS 180-1) of a program file, formatted as
// text. The console looks a program up in the application database by this
// digest: a new object, DigestFile on the program's path, Finish, then
// FormatDigest with kind 0 for 40 lowercase hexadecimal digits.
//
// One object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CFileSha1 {
 public:
  // Starts a new digest (see Init).
  CFileSha1();
  // Leaves the state as Init does.
  virtual ~CFileSha1();

  // Sets the state to the initial hash values of FIPS 180-1 and the bit
  // count to zero. Needed again after Finish before the object is reused.
  void Init();

  // Adds `count` bytes to the message: whole 64-byte blocks are compressed
  // straight from `data`, the rest waits in the block buffer.
  void AddData(const std::uint8_t* data, std::size_t count);

  // Adds the bytes of the file `path` (Windows or host form) to the
  // message, read in 8000-byte chunks until its end. Several calls hash
  // their files one after another into one digest. False when the file
  // cannot be opened (the state is then untouched) or a read fails (the
  // state then holds the bytes read before the failure).
  bool DigestFile(std::string_view path);

  // Pads the message, stores the 20-byte digest and wipes the block
  // buffer, state and bit count, so the object must be initialised again
  // before it is reused.
  void Finish();

  // Appends the digest to *text: kind 0 as 40 lowercase hexadecimal digits
  // ("%02x" per byte); kind 1 as decimal bytes separated by blanks
  // ("%u", then " %u" for each following byte). Any other kind replaces
  // the content with "Error: Unknown report type!".
  void FormatDigest(std::string* text, int kind) const;

  // Copies the 20 digest bytes to `out`.
  void CopyDigest(std::uint8_t* out) const;

  // The compression function of FIPS 180-1: folds one 64-byte block into
  // the five state words.
  static void ProcessBlock(std::uint32_t state[5], const std::uint8_t block[64]);

  static constexpr std::size_t kDigestSize = 20;

 private:
  std::uint32_t state_[5];
  std::uint32_t count_[2];  // message length in bits: [0] low word, [1] high word
  std::uint8_t buffer_[64] = {};
  std::uint8_t digest_[kDigestSize] = {};  // zeros until Finish
};
