// The configurator's file digests against the host's sha1sum.
#include "setup/hash_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/config/app_rule.h"
#include "tests/support/temp_prefix.h"

namespace {

// Random files are digested by HashFile and by the sha1sum command, and the two results are
// compared as lower-case hex text. Paths that cannot be read as files have to give the zero digest
// instead.
std::string Hex(const Sha1Digest& digest) {
  std::string text;
  // Two hex digits and the terminating null; %02x keeps a leading zero, so byte 10 becomes "0a".
  char byte[3];
  for (std::uint8_t b : digest) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    text += byte;
  }
  return text;
}

// The digest is the first 40 characters of the output. A failure gives "", which no digest equals,
// so a missing command cannot pass the test.
std::string Sha1sumOf(const std::filesystem::path& file) {
  const std::string command = "sha1sum '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  return read ? std::string(line, 40) : "";
}

TEST(HashFileTest, DigestsEqualSha1sumForEveryLength) {
  rlx_test::ScopedTempDir dir;
  // A fixed seed gives the same bytes in every run.
  std::mt19937 random(24);
  // Empty, short, one block exactly, a short final block after whole
  // blocks, and a file of several read chunks.
  for (std::size_t size : {0u, 3u, 64u, 4096u, 4097u, 8001u, 100003u}) {
    SCOPED_TRACE(size);
    const std::filesystem::path file = dir.path() / ("f" + std::to_string(size));
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(random());
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // either side reads it.
    std::ofstream(file, std::ios::binary) << content;
    EXPECT_EQ(Sha1sumOf(file), Hex(HashFile(file.string())));
  }
}

TEST(HashFileTest, AFileThatCannotBeReadGivesZeros) {
  rlx_test::ScopedTempPrefix prefix;
  EXPECT_EQ(Sha1Digest{}, HashFile("C:\\missing.exe"));
  EXPECT_EQ(Sha1Digest{}, HashFile("C:\\Windows"));  // a folder
  EXPECT_EQ(Sha1Digest{}, HashFile("System"));
  EXPECT_EQ(Sha1Digest{}, HashFile("-"));
}

}  // namespace
