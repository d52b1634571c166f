// Who may serve a device or pipe of the prefix, who may reach a server's
// socket, and what of the prefix other users reach at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs/prefix.h"
#include "platform/io/device.h"
#include "platform/io/device_server.h"
#include "platform/io/pipe.h"
#include "platform/io/pipe_server.h"
#include "platform/registry/reg_key.h"
#include "platform/sync/named_mutex.h"
#include "tests/support/foreign_lock.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

constexpr uid_t kNobody = 65534;

// A socket at `path` listened on by a child process running as `uid`. The
// kernel takes the listener's user at listen(), and that is the user a
// client sees at the other end.
class ForeignServer {
 public:
  ForeignServer(const std::filesystem::path& path, uid_t uid) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    UniqueFd socket_fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (setgid(uid) != 0 || setuid(uid) != 0 || listen(socket_fd.get(), 4) != 0) _exit(1);
      const char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    listening_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~ForeignServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ForeignServer(const ForeignServer&) = delete;
  ForeignServer& operator=(const ForeignServer&) = delete;

  bool listening() const { return listening_; }

 private:
  pid_t pid_ = -1;
  bool listening_ = false;
};

// Root and the owner of the prefix may serve its devices and pipes; a
// device or pipe served by anybody else is refused, by one check for both.
TEST(ServerUserTest, DeviceAndPipeOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run a server as another user";
  rlx_test::ScopedTempPrefix prefix;
  std::filesystem::path device_path;
  std::filesystem::path pipe_path;
  ASSERT_EQ(kSuccess, SocketPathFor(SocketKind::kDevice, "\\\\.\\FOREIGN", &device_path));
  ASSERT_EQ(kSuccess, SocketPathFor(SocketKind::kPipe, "\\\\.\\pipe\\foreign", &pipe_path));
  ForeignServer device_server(device_path, kNobody);
  ForeignServer pipe_server(pipe_path, kNobody);
  ASSERT_TRUE(device_server.listening());
  ASSERT_TRUE(pipe_server.listening());

  Device device;
  EXPECT_EQ(kErrorAccessDenied, device.Open("\\\\.\\FOREIGN"));
  EXPECT_FALSE(device.is_open());
  PipeClient pipe;
  EXPECT_EQ(kErrorAccessDenied, pipe.Open("\\\\.\\pipe\\foreign"));
  EXPECT_FALSE(pipe.is_open());

  // The same servers as root are trusted.
  DeviceServer own_device;
  ASSERT_EQ(kSuccess,
            own_device.Start("\\\\.\\OWN", [](const DeviceRequest&) { return DeviceReply::Done(kSuccess); }));
  EXPECT_EQ(kSuccess, device.Open("\\\\.\\OWN"));
}

// The entries of a watched folder that were created, and those whose
// attributes changed, since the last call.
struct FolderEvents {
  std::vector<std::string> created;
  std::vector<std::string> changed;
};

FolderEvents ReadEvents(int watch_fd) {
  FolderEvents events;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t got = read(watch_fd, buffer, sizeof(buffer));
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && (event->mask & IN_CREATE) != 0) events.created.emplace_back(event->name);
      if (event->len > 0 && (event->mask & IN_ATTRIB) != 0) events.changed.emplace_back(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return events;
}

// A server's socket file is created with its final mode: nothing changes
// the mode after bind has created it, so there is no moment in which the
// socket is open to more users than the prefix's group. A umask of 0 is
// the widest bind could give.
TEST(ServerSocketModeTest, SocketIsCreatedWithItsFinalMode) {
  rlx_test::ScopedTempPrefix prefix;
  struct Case {
    const char* name;
    SocketKind kind;
    std::function<Status()> start;
  };
  DeviceServer device_server;
  PipeServer pipe_server;
  const Case cases[] = {
      {"MODEDEV", SocketKind::kDevice,
       [&] {
         return device_server.Start("\\\\.\\MODEDEV",
                                    [](const DeviceRequest&) { return DeviceReply::Pending(); });
       }},
      {"modepipe", SocketKind::kPipe,
       [&] {
         return pipe_server.Start("\\\\.\\pipe\\modepipe",
                                  [](std::span<const std::uint8_t>) { return std::vector<std::uint8_t>{}; });
       }},
  };
  for (const Case& c : cases) {
    const std::filesystem::path folder =
        PrefixPath(c.kind == SocketKind::kDevice ? PrefixFolder::kDev : PrefixFolder::kPipe);
    const UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch.valid());
    ASSERT_GE(inotify_add_watch(watch.get(), folder.c_str(), IN_CREATE | IN_ATTRIB), 0);
    const mode_t old_mask = umask(0);
    const Status started = c.start();
    umask(old_mask);
    ASSERT_EQ(kSuccess, started) << c.name;
    const FolderEvents events = ReadEvents(watch.get());
    EXPECT_EQ(std::vector<std::string>{c.name}, events.created) << c.name;
    // Any change of the mode after bind would show as an attribute event.
    EXPECT_EQ(std::vector<std::string>{}, events.changed) << c.name;
    struct stat info {};
    ASSERT_EQ(0, stat((folder / c.name).c_str(), &info));
    EXPECT_EQ(0660u, info.st_mode & 07777) << c.name;
  }
}

// A user outside the prefix's group reaches nothing of it: he can read no
// hive and open no lock file, so he can take no lock (a read lock of his
// would stall the console's writers). A member of the group shares the
// machine-wide hive and the locks, but not another user's per-user hive.
TEST(PrefixAccessTest, OutsiderReachesNoHiveAndNoLock) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can act as another user";
  rlx_test::ScopedTempPrefix prefix;
  for (RegRoot root : {RegRoot::kLocalMachine, RegRoot::kCurrentUser}) {
    RegKey key;
    ASSERT_EQ(RegKey::Create(root, "Software\\Rules", kKeyAllAccess, nullptr, &key, nullptr), kSuccess);
    const std::uint32_t count = 1;
    ASSERT_EQ(key.SetValue("Num", kRegDword, &count, sizeof count), kSuccess);
  }
  NamedCriticalSection section("AppRulesLock");
  ASSERT_TRUE(section.Enter());  // makes its file
  section.Leave();

  struct stat info {};
  ASSERT_EQ(stat(prefix.root().c_str(), &info), 0);
  const rlx_test::ForeignUser outsider{kNobody, kNobody, {}};
  const rlx_test::ForeignUser member{kNobody, info.st_gid, {info.st_gid}};
  const std::filesystem::path registry = PrefixPath(PrefixFolder::kRegistry);
  const std::filesystem::path lock_file = PrefixPath(PrefixFolder::kRun) / "lock.AppRulesLock";
  const std::string user_hive = "hkcu-" + std::to_string(getuid()) + ".db";
  const struct {
    const char* who;
    const rlx_test::ForeignUser& as;
    std::filesystem::path file;
    short type;
    off_t start;
    bool reached;
  } cases[] = {
      {"outsider", outsider, registry / "hklm.db", F_RDLCK, 0, false},
      {"outsider", outsider, registry / "hklm.db-shm", F_RDLCK, 120, false},
      {"outsider", outsider, registry / user_hive, F_RDLCK, 0, false},
      {"outsider", outsider, lock_file, F_RDLCK, 0, false},
      {"member", member, registry / "hklm.db", F_RDLCK, 0, true},
      {"member", member, lock_file, F_WRLCK, 0, true},
      {"member", member, registry / user_hive, F_RDLCK, 0, false},
      {"member", member, registry / (user_hive + "-shm"), F_RDLCK, 120, false},
  };
  for (const auto& c : cases) {
    rlx_test::ForeignLock lock(c.file, c.type, c.start, 1, c.as);
    EXPECT_EQ(lock.held(), c.reached) << c.who << " " << c.file << ": " << lock.error();
    if (!c.reached) {
      EXPECT_EQ(lock.error(), EACCES) << c.who << " " << c.file;
    }
  }
}

}  // namespace
}  // namespace platform
