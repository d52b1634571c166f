/*
 * Checks the SHA-1 class against known digests, with data fed from memory and from files. The
 * helpers follow the order the object is used in: add data, finish, then format the digest; Init
 * makes a finished object ready for new data. The digest must depend only on the bytes and not on
 * how they were divided, so many cases compare two ways of feeding the same content. The file
 * cases also check the returned success, and that a file which cannot be opened leaves the data
 * added so far as it was.
 */
#include "core/util/file_sha1.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/temp_prefix.h"

namespace {

// The bytes (i * 7 + 3) mod 256, so no two neighbouring blocks are alike.
std::string Pattern(std::size_t size) {
  // Byte 0 is 3, and byte 64, the first of the next block, is 451 mod 256 = 195. Mixed-up or
  // repeated blocks thus change the digest.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xff);
  return bytes;
}

// Feeds `bytes` in pieces of the given sizes, cycling through them.
std::string HexDigestInPieces(const std::string& bytes, std::initializer_list<std::size_t> pieces) {
  CFileSha1 sha;
  std::size_t done = 0;
  // The list must hold at least one size above zero, or this loop would not end. The inner loop
  // finishes its round even when the data is used up, so AddData is also called with length 0.
  // Empty data makes no call at all.
  while (done < bytes.size()) {
    for (std::size_t piece : pieces) {
      std::size_t take = std::min(piece, bytes.size() - done);
      sha.AddData(reinterpret_cast<const std::uint8_t*>(bytes.data()) + done, take);
      done += take;
    }
  }
  sha.Finish();
  std::string text;
  sha.FormatDigest(&text, 0);
  return text;
}

// The single piece is longer than the data and is cut to its length, so everything goes in with
// one call.
std::string HexDigest(const std::string& bytes) { return HexDigestInPieces(bytes, {bytes.size() + 1}); }

std::string HexDigestOfFiles(std::initializer_list<std::string> paths, bool* ok) {
  CFileSha1 sha;
  *ok = true;
  // DigestFile stands before the && so that it runs for each path, even after an earlier one has
  // failed.
  for (const std::string& path : paths) *ok = sha.DigestFile(path) && *ok;
  sha.Finish();
  std::string text;
  sha.FormatDigest(&text, 0);
  return text;
}

TEST(FileSha1Test, StandardVectors) {
  EXPECT_EQ(HexDigest(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(HexDigest("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(HexDigest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // One round of pieces is 5096 bytes, which is 40 more than a multiple of 64, so the calls start
  // at shifting places within a block.
  EXPECT_EQ(HexDigestInPieces(std::string(1000000, 'a'), {1000, 1, 4095}),
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// Lengths around the padding boundaries (55 still fits the length in the
// same block, 56 does not) and around whole blocks, fed at once and in odd
// pieces that straddle the 64-byte buffer.
TEST(FileSha1Test, PaddingBoundariesAndSplitFeeding) {
  struct Case {
    std::size_t size;
    const char* digest;
  };
  const Case cases[] = {
      {55, "ddf57317ef34bfee3b6df83d359098930eb278bc"},  {56, "a0d492bb0fc889d0eca3bc137066ab6f4f74f369"},
      {63, "c55856749bef509bdfe6bfebfc7bf4e793e82132"},  {64, "bede92be29c3874e1b54ddc77988d606fc857a8e"},
      {65, "b05a80522b053d6dc7e0a517d0e70212c7dad11f"},  {127, "34d5e582029e9b9b85b2febe31da3db7cdabaaea"},
      {128, "a09133e6730ffe899efb70204cb5646cd5dc24ee"}, {129, "808aea332ce367541d37adae7f94e59c5c1a934e"},
  };
  for (const Case& c : cases) {
    std::string bytes = Pattern(c.size);
    EXPECT_EQ(HexDigest(bytes), c.digest) << c.size;
    EXPECT_EQ(HexDigestInPieces(bytes, {1}), c.digest) << c.size;
    // 3 + 61 fills a block exactly, the empty piece must change nothing, and 70 is longer than a
    // whole block.
    EXPECT_EQ(HexDigestInPieces(bytes, {3, 61, 0, 70}), c.digest) << c.size;
    // 63 leaves the buffer one byte short, and the next 2 bytes cross into the following block.
    EXPECT_EQ(HexDigestInPieces(bytes, {63, 2}), c.digest) << c.size;
  }
}

TEST(FileSha1Test, FormatDigestKinds) {
  CFileSha1 sha;
  sha.AddData(reinterpret_cast<const std::uint8_t*>("abc"), 3);
  sha.Finish();

  std::string text = "sha1=";
  // Kinds 0 and 1 append to the text and leave what it already holds. Formatting does not use up
  // the digest: the same object is read several times here.
  sha.FormatDigest(&text, 0);
  EXPECT_EQ(text, "sha1=a9993e364706816aba3e25717850c26c9cd0d89d");

  std::string decimal = "[";
  // Kind 1 writes each byte as a decimal number without leading zeros: 0xa9 becomes 169 and 0x06
  // becomes 6.
  sha.FormatDigest(&decimal, 1);
  EXPECT_EQ(decimal, "[169 153 62 54 71 6 129 106 186 62 37 113 120 80 194 108 156 208 216 157");

  // An unknown kind replaces the text instead of appending to it.
  for (int kind : {2, -1}) {
    std::string replaced = "previous text";
    sha.FormatDigest(&replaced, kind);
    EXPECT_EQ(replaced, "Error: Unknown report type!");
  }

  std::uint8_t digest[CFileSha1::kDigestSize + 1];
  digest[CFileSha1::kDigestSize] = 0xEE;  // sentinel: exactly 20 bytes are copied
  sha.CopyDigest(digest);
  EXPECT_EQ(digest[0], 0xa9);
  EXPECT_EQ(digest[19], 0x9d);
  EXPECT_EQ(digest[CFileSha1::kDigestSize], 0xEE);
}

TEST(FileSha1Test, ObjectIsReusableAfterInit) {
  CFileSha1 sha;
  sha.AddData(reinterpret_cast<const std::uint8_t*>("xyz"), 3);
  sha.Finish();
  // After Init nothing of "xyz" may remain, so the result is the plain digest of "abc".
  sha.Init();
  sha.AddData(reinterpret_cast<const std::uint8_t*>("abc"), 3);
  sha.Finish();
  std::string text;
  sha.FormatDigest(&text, 0);
  EXPECT_EQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");
}

class FileSha1FileTest : public ::testing::Test {
 protected:
  // Returns the host's form of the path. A second call with the same name replaces the content,
  // which the loop over sizes relies on.
  std::string MakeFile(const char* name, const std::string& bytes) {
    std::ofstream(prefix_.drive_c() / name, std::ios::binary) << bytes;
    return (prefix_.drive_c() / name).string();
  }

  rlx_test::ScopedTempPrefix prefix_;
};

// DigestFile reads 8000-byte chunks: sizes at and just past one chunk, and
// an empty file.
TEST_F(FileSha1FileTest, FileDigestEqualsDigestOfItsBytes) {
  // 24001 is three full chunks and one byte. Size 0 must succeed and give the digest of no data,
  // not count as a read failure.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{7999}, std::size_t{8000},
                           std::size_t{8001}, std::size_t{24001}}) {
    std::string bytes = Pattern(size);
    std::string path = MakeFile("prog.exe", bytes);
    bool ok = false;
    EXPECT_EQ(HexDigestOfFiles({path}, &ok), HexDigest(bytes)) << size;
    EXPECT_TRUE(ok) << size;
  }
}

TEST_F(FileSha1FileTest, AcceptsWindowsFormPaths) {
  MakeFile("App.exe", "abc");
  bool ok = false;
  // The file was made as App.exe, so both the drive letter and the name have to be found
  // regardless of case.
  EXPECT_EQ(HexDigestOfFiles({"c:\\APP.EXE"}, &ok), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_TRUE(ok);
}

TEST_F(FileSha1FileTest, SeveralFilesHashIntoOneDigest) {
  // 8001 bytes are 125 blocks and one byte, so the second file starts in the middle of a block.
  // DigestFile must not finish the digest by itself.
  std::string first = Pattern(8001), second = std::string(100, 'z');
  std::string a = MakeFile("a.bin", first), b = MakeFile("b.bin", second);
  bool ok = false;
  std::string both = first;
  both.append(second);
  EXPECT_EQ(HexDigestOfFiles({a, b}, &ok), HexDigest(both));
  EXPECT_TRUE(ok);
}

TEST_F(FileSha1FileTest, MissingFileFailsAndLeavesTheStateAlone) {
  // Two failed files stand between "ab" and "c". The digest of "abc" at the end shows that they
  // added nothing and did not reset the state.
  CFileSha1 sha;
  sha.AddData(reinterpret_cast<const std::uint8_t*>("ab"), 2);
  EXPECT_FALSE(sha.DigestFile("C:\\missing.exe"));
  EXPECT_FALSE(sha.DigestFile("Q:\\no drive.exe"));
  sha.AddData(reinterpret_cast<const std::uint8_t*>("c"), 1);
  sha.Finish();
  std::string text;
  sha.FormatDigest(&text, 0);
  EXPECT_EQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST_F(FileSha1FileTest, ReadErrorFails) {
  // The start of a process's memory map cannot be read (EIO).
  CFileSha1 sha;
  EXPECT_FALSE(sha.DigestFile("/proc/self/mem"));
  // A folder cannot be opened as a file at all.
  EXPECT_FALSE(sha.DigestFile("C:\\Windows"));
}

}  // namespace
