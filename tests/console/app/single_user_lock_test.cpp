// The single-user lock: a free lock is taken, another user's console is
// named (as text, twice), the same user's console is woken, and a lock
// file that cannot be opened at all is reported as what it is.
#include "console/app/single_user_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "core/util/logs_folder.h"
#include "platform/io/single_instance.h"
#include "platform/system/user_name.h"
#include "tests/support/ui_fixture.h"

namespace {

using platform::ui::headless::MessageBoxes;

class SingleUserLockTest : public rlx_test::UiTest {
 protected:
  std::string Logs() { return GetLogsFolder(); }
  std::string ReadAll(const std::string& name) {
    platform::File file;
    EXPECT_EQ(platform::kSuccess, file.Open(Logs() + name, platform::OpenMode::kRead));
    std::string text(4096, '\0');
    std::size_t got = 0;
    file.Read(text.data(), text.size(), &got);
    text.resize(got);
    return text;
  }
  // Another console holding the lock, with `user` in "rlx.unlock".
  void HeldBy(const std::string& user) {
    ASSERT_TRUE(AcquireSingleUserLock(&other_));
    platform::File unlock;
    ASSERT_EQ(platform::kSuccess, unlock.Open(Logs() + "rlx.unlock", platform::OpenMode::kCreateAlways));
    unlock.Write(user);
  }
  platform::File other_;
};

TEST_F(SingleUserLockTest, AFreeLockIsTakenAndNamesItsUser) {
  platform::File lock;
  ASSERT_TRUE(AcquireSingleUserLock(&lock));
  EXPECT_TRUE(lock.IsOpen());
  EXPECT_EQ(platform::UserName(), ReadAll("rlx.unlock"));
  // The lock is not shared while it is held.
  platform::File again;
  EXPECT_EQ(platform::kErrorSharingViolation, again.Open(Logs() + "rlx.lock", platform::OpenMode::kRead));
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(SingleUserLockTest, AnotherUsersConsoleIsNamedTwiceAsText) {
  HeldBy("%s%n%x otheruser");
  platform::File lock;
  EXPECT_FALSE(AcquireSingleUserLock(&lock));
  ASSERT_EQ(1u, MessageBoxes().size());
  const std::string& text = MessageBoxes()[0].text;
  EXPECT_EQ("Norvane Vudizevi Zadozazo", MessageBoxes()[0].caption);
  EXPECT_EQ(0u, text.find("%s%n%x otheruser is currently using Norvane Vudizevi Zadozazo."));
  EXPECT_NE(std::string::npos, text.find("after user %s%n%x otheruser logs off"));
}

TEST_F(SingleUserLockTest, ALongStoredNameIsCut) {
  const std::string message = LockedByUserMessage(std::string(5000, 'u'));
  EXPECT_LE(message.size(), 1000u);
  EXPECT_EQ(0u, message.find(std::string(kMaxLockUserName, 'u') + " is currently"));
}

TEST_F(SingleUserLockTest, TheSameUsersConsoleIsAskedToShowItself) {
  std::atomic<int> shown{0};
  platform::SingleInstance running;
  ASSERT_EQ(platform::kSuccess, running.Claim(kConsoleInstanceName, [&] { shown.fetch_add(1); }));
  HeldBy(platform::UserName());
  platform::File lock;
  EXPECT_FALSE(AcquireSingleUserLock(&lock));
  EXPECT_EQ(1, shown.load());
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(SingleUserLockTest, ALockFileThatCannotBeOpenedIsReportedWithItsCause) {
  // The Logs folder cannot be made: a file stands where it would be.
  std::ofstream(prefix_.root() / "settings", std::ios::app) << "program_folder=C:\\Blocked\n";
  std::filesystem::create_directories(prefix_.drive_c() / "Blocked");
  std::ofstream(prefix_.drive_c() / "Blocked" / "Logs") << "not a folder";
  platform::File lock;
  EXPECT_FALSE(AcquireSingleUserLock(&lock));
  ASSERT_EQ(1u, MessageBoxes().size());
  const std::string& text = MessageBoxes()[0].text;
  EXPECT_NE(std::string::npos, text.find("rlx.lock")) << text;
  EXPECT_NE(std::string::npos, text.find("could not be opened: ")) << text;
  EXPECT_EQ(std::string::npos, text.find("is currently using")) << text;
}

}  // namespace
