// Share modes through open-file-description locks: an exclusive open keeps
// every other open out, in this process and in others, and a refused open
// leaves the file as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/fs/file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

// Gives each test a fresh file with known contents. host_ reaches it directly and path_ through
// the Windows form in another case, so the contents can be checked without going through File.
class FileShareTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(host_) << "precious"; }

  rlx_test::ScopedTempPrefix prefix_;
  std::filesystem::path host_ = prefix_.drive_c() / "rules.dat";
  const char* path_ = "C:\\Rules.dat";
};

TEST_F(FileShareTest, SharedOpensCoexistAndKeepExclusiveOut) {
  File first, second, exclusive;
  ASSERT_EQ(first.Open(path_, OpenMode::kRead), kSuccess);
  ASSERT_EQ(second.Open(path_, OpenMode::kReadWrite), kSuccess);
  // kCreateAlways would empty the file, so the sharing check has to come before any truncation.
  EXPECT_EQ(exclusive.Open(path_, OpenMode::kCreateAlways, File::kExclusive), kErrorSharingViolation);
  EXPECT_EQ(rlx_test::ReadFileBytes(host_), "precious");  // the refused open did not truncate

  first.Close();
  second.Close();
  // Both shared opens must be gone first, since either one alone would keep the exclusive open
  // out.
  ASSERT_EQ(exclusive.Open(path_, OpenMode::kRead, File::kExclusive), kSuccess);
  EXPECT_EQ(first.Open(path_, OpenMode::kRead), kErrorSharingViolation);
  exclusive.Close();
  EXPECT_EQ(first.Open(path_, OpenMode::kRead), kSuccess);
}

TEST_F(FileShareTest, ExclusiveOpenInAnotherProcessRefusesOursUntilItEnds) {
  // The child reports over "ready" whether it got the lock, then holds it until "release" reaches
  // end of file.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    // If the child kept its own copy of the write end, its read below would never see end of file
    // and both processes would hang.
    close(release[1]);
    File held;
    char answer = held.Open(path_, OpenMode::kReadWrite, File::kExclusive) == kSuccess ? 'y' : 'n';
    bool told = write(ready[1], &answer, 1) == 1;
    char ignored;
    while (read(release[0], &ignored, 1) > 0) {
    }  // until the parent closes its end
    // _exit skips the exit handlers and the fixture's cleanup, which belong to the parent. The
    // kernel closes the child's file and so drops its lock.
    _exit(told ? 0 : 1);
  }
  // With this copy closed, the read below returns 0 instead of blocking if the child dies before
  // it answers.
  close(ready[1]);
  close(release[0]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  File ours;
  EXPECT_EQ(ours.Open(path_, OpenMode::kCreateAlways, File::kExclusive), kErrorSharingViolation);
  EXPECT_EQ(ours.Open(path_, OpenMode::kRead), kErrorSharingViolation);
  EXPECT_EQ(rlx_test::ReadFileBytes(host_), "precious");

  close(release[1]);
  int status = 0;
  // Waiting for the child to end makes sure its lock is gone before the final open.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(ready[0]);
  EXPECT_EQ(ours.Open(path_, OpenMode::kCreateAlways, File::kExclusive), kSuccess);
}

TEST_F(FileShareTest, ExclusiveReadNeedsWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  std::filesystem::permissions(host_, std::filesystem::perms::owner_read);
  File file;
  // An exclusive open-file-description lock needs a descriptor open for writing, so even a
  // read-only exclusive open fails on a file the user cannot write. The plain read below still
  // works.
  EXPECT_EQ(file.Open(path_, OpenMode::kRead, File::kExclusive), kErrorAccessDenied);
  EXPECT_EQ(file.Open(path_, OpenMode::kRead), kSuccess);
}

}  // namespace
}  // namespace platform
