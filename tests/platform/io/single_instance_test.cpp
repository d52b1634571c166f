// One instance per user and prefix, the wake-up of the first, the peer's
// user checked, and the name freed when its holder dies.
#include "platform/io/single_instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "tests/support/temp_prefix.h"

namespace {

using platform::SingleInstance;

TEST(SingleInstanceTest, SecondClaimIsRefusedAndWakesTheFirst) {
  rlx_test::ScopedTempPrefix prefix;
  std::atomic<int> shown{0};
  SingleInstance first;
  ASSERT_EQ(platform::kSuccess, first.Claim("console", [&] { shown.fetch_add(1); }));
  SingleInstance second;
  EXPECT_EQ(platform::kErrorAlreadyExists, second.Claim("console", [] {}));
  // AskToShow returns once the first has taken the request.
  EXPECT_EQ(platform::kSuccess, SingleInstance::AskToShow("console"));
  EXPECT_EQ(1, shown.load());
  // Another name is another instance.
  SingleInstance other_name;
  EXPECT_EQ(platform::kSuccess, other_name.Claim("rlxnews", [] {}));
  first.Release();
  EXPECT_EQ(platform::kErrorFileNotFound, SingleInstance::AskToShow("console"));
  EXPECT_EQ(platform::kSuccess, second.Claim("console", [] {}));
}

TEST(SingleInstanceTest, EachPrefixHasItsOwnNames) {
  rlx_test::ScopedTempPrefix prefix;
  const std::string first_name = SingleInstance::SocketName("console", ::getuid());
  rlx_test::ScopedTempPrefix other;  // both exist: their run folders differ
  EXPECT_FALSE(first_name.empty());
  EXPECT_NE(first_name, SingleInstance::SocketName("console", ::getuid()));
}

TEST(SingleInstanceTest, AHolderThatDiedLeavesTheNameFree) {
  rlx_test::ScopedTempPrefix prefix;
  int ready[2];
  ASSERT_EQ(0, ::pipe(ready));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SingleInstance held;
    const char answer = held.Claim("console", [] {}) == platform::kSuccess ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(1, ::read(ready[0], &answer, 1));
  ASSERT_EQ('y', answer);
  SingleInstance mine;
  EXPECT_EQ(platform::kErrorAlreadyExists, mine.Claim("console", [] {}));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(platform::kSuccess, mine.Claim("console", [] {}));
  ::close(ready[0]);
  ::close(ready[1]);
}

// Another user's process may find the name taken but cannot make this
// user's instance do anything. Needs root to act as another user.
TEST(SingleInstanceTest, RequestsOfAnotherUserAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  rlx_test::ScopedTempPrefix prefix;
  std::atomic<int> shown{0};
  SingleInstance first;
  ASSERT_EQ(platform::kSuccess, first.Claim("console", [&] { shown.fetch_add(1); }));
  // The name of this user's instance, asked for by user 65534.
  const std::string name = SingleInstance::SocketName("console", ::getuid());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0)
      ::_exit(3);
    (void)!::send(fd, "show", 4, 0);
    char answer[8];
    // The listener closes the connection without an answer.
    ::_exit(::recv(fd, answer, sizeof answer, 0) <= 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(1, first.refused_peers());
  EXPECT_EQ(0, shown.load());
}

}  // namespace
