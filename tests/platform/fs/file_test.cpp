/*
 * Drives the file layer through Windows paths and checks the outcome on the host side, by reading
 * raw bytes and modes that do not pass through File. It covers text and binary transfer, open
 * modes, access checks, permissions, whole-file replacement and error reports. Each test gets its
 * own temporary prefix, so file names can repeat between tests. Many tests reuse one File object
 * for several opens, which also shows that a closed or failed File can be opened again.
 */
#include "platform/fs/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

// Sets up exact bytes without using the class under test; binary mode keeps "\r\n" as given.
void WriteRaw(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info = {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  // The mask drops the file type and keeps the permission bits together with setuid, setgid and
  // sticky, which the folder check needs.
  return info.st_mode & 07777;
}

class FileTest : public ::testing::Test {
 protected:
  // Gives the host path of a name at the top of drive C. The case must match the file on disk,
  // unlike in the Windows form.
  std::filesystem::path Host(const char* name) const { return prefix_.drive_c() / name; }

  rlx_test::ScopedTempPrefix prefix_;
};

TEST_F(FileTest, TextModeWritesCrLfAndReadsLinesBack) {
  File file;
  ASSERT_EQ(file.Open("C:\\log.txt", OpenMode::kCreateAlways, File::kText), kSuccess);
  ASSERT_EQ(file.Write("one\ntwo\r\n\nlast"), kSuccess);
  ASSERT_EQ(file.Close(), kSuccess);
  // A "\r" already in the text is kept, as the C runtime's text mode does.
  EXPECT_EQ(rlx_test::ReadFileBytes(Host("log.txt")), "one\r\ntwo\r\r\n\r\nlast");

  ASSERT_EQ(file.Open("c:\\LOG.TXT", OpenMode::kRead, File::kText), kSuccess);
  std::string line;
  std::vector<std::string> lines;
  while (file.ReadLine(&line)) lines.push_back(line);
  // Only a "\r\n" pair folds into a line end, so the extra "\r" written after "two" comes back as
  // part of the line. The last line is returned even though no newline ends it.
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two\r", "", "last"}));
}

// The reader holds File::kBufferSize bytes at a time; a "\r" as the last
// byte of one fill must still pair with a "\n" at the start of the next.
TEST_F(FileTest, TextReadJoinsCrLfAcrossTheBufferBoundary) {
  // One byte short of the buffer size, so the "\r" that follows it in the first three cases is the
  // last byte of the first fill.
  const std::string lead(File::kBufferSize - 1, 'a');
  struct Case {
    std::string raw, text;
  };
  const Case cases[] = {
      {lead + "\r\nb", lead + "\nb"},
      {lead + "\r", lead + "\r"},  // "\r" at the boundary and at the end
      {lead + "\rx\r\n", lead + "\rx\n"},
      {"\r\n" + lead + "\r\n" + lead + "\r\n", "\n" + lead + "\n" + lead + "\n"},
  };
  for (const Case& c : cases) {
    WriteRaw(Host("t.txt"), c.raw);
    // Once in one large read, once in odd small pieces.
    for (std::size_t piece : {c.raw.size() + 10, std::size_t{7}}) {
      // A fresh File for each piece size starts at offset 0 with an empty buffer.
      File file;
      ASSERT_EQ(file.Open("C:\\t.txt", OpenMode::kRead, File::kText), kSuccess);
      std::string text, chunk(piece, '\0');
      std::size_t got = 0;
      // Success with zero bytes means end of file; a short read alone does not end the loop.
      do {
        ASSERT_EQ(file.Read(chunk.data(), piece, &got), kSuccess);
        // Only the first "got" bytes are new, since the rest of chunk still holds data from
        // earlier reads.
        text.append(chunk, 0, got);
      } while (got > 0);
      EXPECT_EQ(text, c.text) << "piece " << piece << ", raw size " << c.raw.size();
      std::uint64_t position = 0;
      ASSERT_EQ(file.Tell(&position), kSuccess);
      // Tell counts raw bytes in the file, not characters handed out: for lead + "\r\nb" the text
      // is one character shorter than the position.
      EXPECT_EQ(position, c.raw.size());
    }
  }
}

TEST_F(FileTest, BinaryModeIsByteExactAndReadExactReportsShortReads) {
  // The explicit length is needed because the data contains a NUL, which would otherwise end the
  // string after five bytes.
  const std::string bytes("a\r\nb\n\0\xff", 7);
  File file;
  ASSERT_EQ(file.Open(Host("bin").string(), OpenMode::kCreateAlways), kSuccess);
  ASSERT_EQ(file.Write(bytes), kSuccess);
  ASSERT_EQ(file.Close(), kSuccess);
  EXPECT_EQ(rlx_test::ReadFileBytes(Host("bin")), bytes);

  ASSERT_EQ(file.Open("C:\\bin", OpenMode::kRead), kSuccess);
  char buffer[16] = {};
  std::size_t got = 99;
  EXPECT_TRUE(file.ReadExact(buffer, 3, &got));
  EXPECT_EQ(got, 3u);
  // Three of the seven bytes are consumed, so a request for 16 finds only 4. ReadExact then
  // returns false but still delivers those bytes and their count.
  EXPECT_FALSE(file.ReadExact(buffer, sizeof(buffer), &got));
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buffer, 4), bytes.substr(3));
}

TEST_F(FileTest, OpenModesCreateKeepOrTruncate) {
  WriteRaw(Host("f"), "abcdef");
  File file;
  // kWrite keeps existing contents and starts at offset 0, so "XY" replaces "ab" and the other
  // four bytes stay.
  ASSERT_EQ(file.Open("C:\\f", OpenMode::kWrite), kSuccess);
  ASSERT_EQ(file.Write("XY"), kSuccess);
  file.Close();
  EXPECT_EQ(rlx_test::ReadFileBytes(Host("f")), "XYcdef");

  ASSERT_EQ(file.Open("C:\\f", OpenMode::kReadWrite), kSuccess);
  std::uint64_t position = 0;
  // Two bytes before the end of a six-byte file is offset 4.
  ASSERT_EQ(file.Seek(-2, SeekOrigin::kEnd, &position), kSuccess);
  EXPECT_EQ(position, 4u);
  char tail[2];
  ASSERT_TRUE(file.ReadExact(tail, 2));
  EXPECT_EQ(std::string(tail, 2), "ef");
  // The reads above ended at offset 6, so the write must land there even if the reader has
  // buffered data. The size becomes 7, and Size must count the new byte before the file is closed.
  ASSERT_EQ(file.Write("!"), kSuccess);
  std::uint64_t size = 0;
  ASSERT_EQ(file.Size(&size), kSuccess);
  EXPECT_EQ(size, 7u);
  file.Close();

  // Opening is enough to empty the file; nothing is written.
  ASSERT_EQ(file.Open("C:\\f", OpenMode::kCreateAlways), kSuccess);
  file.Close();
  EXPECT_EQ(rlx_test::ReadFileBytes(Host("f")), "");

  EXPECT_EQ(file.Open("C:\\missing", OpenMode::kRead), kErrorFileNotFound);
  EXPECT_EQ(file.Open("C:\\missing", OpenMode::kReadWrite), kErrorFileNotFound);
  // A missing parent folder on a mapped drive gives the same status as a missing file, while an
  // unmapped drive letter gives kErrorPathNotFound.
  EXPECT_EQ(file.Open("C:\\no folder\\f", OpenMode::kWrite), kErrorFileNotFound);
  EXPECT_EQ(file.Open("C:\\Windows", OpenMode::kRead), kErrorAccessDenied);
  EXPECT_EQ(file.Open("Q:\\f", OpenMode::kRead), kErrorPathNotFound);
  // The failed opens above must not leave the object holding a file.
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, AccessFollowsTheOpenMode) {
  WriteRaw(Host("f"), "abc");
  File file;
  char byte;
  std::size_t got = 0;
  ASSERT_EQ(file.Open("C:\\f", OpenMode::kRead), kSuccess);
  EXPECT_EQ(file.Write("x"), kErrorAccessDenied);
  // The file is still open for reading here. Open replaces that use, and the refused read below
  // shows that the new mode applies.
  ASSERT_EQ(file.Open("C:\\f", OpenMode::kWrite), kSuccess);
  EXPECT_EQ(file.Read(&byte, 1, &got), kErrorAccessDenied);
  file.Close();
  EXPECT_EQ(file.Read(&byte, 1, &got), kErrorInvalidHandle);
  EXPECT_EQ(rlx_test::ReadFileBytes(Host("f")), "abc");
}

TEST_F(FileTest, CreatedFilesAndFoldersAreGroupWritableDespiteTheUmask) {
  // This mask would strip all group and other bits, so a plain create with mode 0660 would end up
  // as 0600.
  mode_t old_umask = umask(077);
  File file;
  Status opened = file.Open("C:\\new.txt", OpenMode::kWrite);
  Status made = CreateFolder("C:\\New Folder");
  Status replaced = AtomicReplaceFile("C:\\replaced.txt", "data");
  // The mask belongs to the whole process, so it is restored before the first ASSERT, which could
  // leave the test early.
  umask(old_umask);

  ASSERT_EQ(opened, kSuccess);
  ASSERT_EQ(made, kSuccess);
  ASSERT_EQ(replaced, kSuccess);
  EXPECT_EQ(ModeOf(Host("new.txt")), 0660u);
  // The leading 2 is the setgid bit, which makes new entries in the folder inherit its group.
  EXPECT_EQ(ModeOf(Host("New Folder")), 02770u);
  EXPECT_EQ(ModeOf(Host("replaced.txt")), 0660u);
}

TEST_F(FileTest, FolderAndFileHelpers) {
  EXPECT_EQ(CreateFolder("C:\\Windows"), kErrorAlreadyExists);
  // Unlike File::Open, CreateFolder reports a missing parent as kErrorPathNotFound.
  EXPECT_EQ(CreateFolder("C:\\no\\such"), kErrorPathNotFound);

  WriteRaw(Host("gone.txt"), "x");
  EXPECT_TRUE(FileExists("C:\\GONE.txt"));
  // A folder does not count as a file, although the name exists.
  EXPECT_FALSE(FileExists("C:\\Windows"));
  EXPECT_EQ(DeleteFile("c:\\gone.TXT"), kSuccess);
  EXPECT_FALSE(FileExists(Host("gone.txt").string()));
  EXPECT_EQ(DeleteFile("C:\\gone.txt"), kErrorFileNotFound);
  EXPECT_EQ(DeleteFile("C:\\Windows"), kErrorAccessDenied);
}

TEST_F(FileTest, AtomicReplaceSwapsContentsAndLeavesNoTempFile) {
  std::filesystem::create_directory(Host("Data"));
  WriteRaw(Host("Data/list.dat"), "old contents");
  File reader;
  ASSERT_EQ(reader.Open("C:\\Data\\list.dat", OpenMode::kRead), kSuccess);

  // The name differs in case from the file on disk. It must replace that entry and not add a
  // second one, which the folder listing at the end confirms.
  ASSERT_EQ(AtomicReplaceFile("C:\\data\\LIST.dat", "new"), kSuccess);
  EXPECT_EQ(rlx_test::ReadFileBytes(Host("Data/list.dat")), "new");
  // An open reader keeps the old contents it started with.
  std::string old(12, '\0');
  ASSERT_TRUE(reader.ReadExact(old.data(), old.size()));
  EXPECT_EQ(old, "old contents");

  // Failure: the target is a folder. Nothing may change or remain.
  std::filesystem::create_directory(Host("Data/sub"));
  // Only failure matters here, so no particular status is required.
  EXPECT_NE(AtomicReplaceFile("C:\\Data\\sub", "x"), kSuccess);
  EXPECT_EQ(AtomicReplaceFile("C:\\Nowhere\\f", "x"), kErrorPathNotFound);

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Host("Data")))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"list.dat", "sub"}));
}

TEST_F(FileTest, StreamedAtomicReplaceCommitsOrLeavesTheTargetWhole) {
  std::filesystem::create_directory(Host("Data"));
  WriteRaw(Host("Data/log.txt"), "old");
  const auto folder_names = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host("Data")))
      names.push_back(entry.path().filename().string());
    return names;
  };
  {
    // This writer leaves its scope without Commit, so its destructor has to discard the partial
    // data and the temporary file.
    AtomicFileWriter abandoned;
    ASSERT_EQ(abandoned.Open("C:\\Data\\log.txt"), kSuccess);
    ASSERT_EQ(abandoned.Write("half of the new"), kSuccess);
    // Until Commit, the written data must stay out of the target, so other readers see the old
    // contents in full.
    EXPECT_EQ(rlx_test::ReadFileBytes(Host("Data/log.txt")), "old");
  }
  EXPECT_EQ(rlx_test::ReadFileBytes(Host("Data/log.txt")), "old");
  EXPECT_EQ(folder_names(), std::vector<std::string>{"log.txt"});

  AtomicFileWriter writer;
  ASSERT_EQ(writer.Open("C:\\Data\\log.txt"), kSuccess);
  ASSERT_EQ(writer.Write("new "), kSuccess);
  ASSERT_EQ(writer.Write("contents"), kSuccess);
  ASSERT_EQ(writer.Commit(), kSuccess);
  EXPECT_EQ(rlx_test::ReadFileBytes(Host("Data/log.txt")), "new contents");
  // The target was made by WriteRaw with the default mode, so 0660 must come from the writer.
  EXPECT_EQ(ModeOf(Host("Data/log.txt")), 0660u);
  EXPECT_EQ(folder_names(), std::vector<std::string>{"log.txt"});
  // Commit ends the writer's use of the file, and later writes are refused instead of changing the
  // new target.
  EXPECT_EQ(writer.Write("more"), kErrorInvalidHandle);
}

TEST_F(FileTest, ModificationTimeCanBeSet) {
  File file;
  ASSERT_EQ(file.Open("C:\\dated.txt", OpenMode::kWrite), kSuccess);
  // The first value does not end in three zeros, so dropping its last three digits would be
  // noticed. The second is smaller, so the time must also be able to move backwards.
  for (std::int64_t when : {std::int64_t{1'700'000'000'123}, std::int64_t{86'400'000}}) {
    ASSERT_EQ(file.SetModificationTime(when), kSuccess);
    std::int64_t read_back = 0;
    ASSERT_EQ(file.ModificationTime(&read_back), kSuccess);
    EXPECT_EQ(read_back, when);
  }
}

TEST_F(FileTest, ReadErrorIsReported) {
  // Reading the start of a process's own memory map fails with EIO: a cheap
  // way to see a read error through the normal open path.
  File file;
  ASSERT_EQ(file.Open("/proc/self/mem", OpenMode::kRead), kSuccess);
  char buffer[8];
  // The odd start value shows that a failed read sets the count to 0 and does not just leave it
  // alone.
  std::size_t got = 99;
  EXPECT_NE(file.Read(buffer, sizeof(buffer), &got), kSuccess);
  EXPECT_EQ(got, 0u);
}

}  // namespace
}  // namespace platform
