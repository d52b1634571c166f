/*
 * Runs the daily news check against a loopback HTTPS server, a temporary prefix and a temporary
 * folder, partly by calling it in this process and partly by starting the rlxnews program. A check
 * fetches the news and then the update notice; the tests follow the outcome into the news file,
 * the registry status values, the message boxes, the browser and the check's stamp. The fixture
 * prepares that state, and a test changes the server's files or the settings before it runs a
 * check. A question holds the check up until it is answered, so a test queues the answer
 * beforehand or runs the check on a worker.
 */
#include "news/news_check.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/util/browser.h"
#include "news/news_download.h"
#include "news/news_status.h"
#include "platform/fs/path_map.h"
#include "platform/fs/prefix.h"
#include "platform/process/spawn.h"
#include "platform/registry/reg_key.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_box.h"
#include "tests/support/https_test_server.h"
#include "tests/support/ui_display.h"
#include "tests/support/program_run.h"
#include "tests/support/ui_fixture.h"

extern char** environ;

namespace {

using platform::RegKey;
using platform::RegRoot;
namespace headless = platform::ui::headless;
using rlx_test::RunProgram;

// Both downloaded files have to begin with this line, letter case included: the tests below expect
// a news file or notice with the same words in another case to be refused.
constexpr char kHeader[] = "NORVANE Vudizevi Zadozazo\n";
// The paths as the server receives them, with doubled slashes, although the tests register the
// files as update/news.txt and update/update.txt.
constexpr char kNewsPath[] = "//update//news.txt";
constexpr char kUpdatePath[] = "//update//update.txt";

// Returns the raw bytes of a binary status value, its closing NUL included, so expected strings
// are built with an explicit length. A key that cannot be opened, a missing value and a value of
// another type all give nullopt.
std::optional<std::string> ReadStatus(const char* name) {
  RegKey key;
  if (RegKey::Open(RegRoot::kLocalMachine, kStatusKeyPath, platform::kKeyRead, &key) != platform::kSuccess)
    return std::nullopt;
  std::string data(1 << 17, '\0');
  // Goes in as the room in the buffer and comes back as the length of the value, to which the
  // buffer is then cut.
  std::uint32_t size = static_cast<std::uint32_t>(data.size());
  platform::RegType type = 0;
  if (key.QueryValue(name, &type, data.data(), &size) != platform::kSuccess || type != platform::kRegBinary)
    return std::nullopt;
  data.resize(size);
  return data;
}

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same to the caller.
std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The program's own version for these tests is 1.0.0.9; the server is the
// test's loopback server, trusted through the test-only setting, and the
// user's temporary folder is a folder of the test.
class NewsCheckTest : public rlx_test::UiTest {
 protected:
  // The resources installed here reach this process alone; a started rlxnews has its own version,
  // which is why the program tests use notices far below or far above any likely one. The stored
  // "old news" is what the failure tests expect to find untouched, as nine bytes with its NUL.
  void SetUp() override {
    UiTest::SetUp();
    platform::res::ResourceBundle bundle;
    bundle.version.product_version_text = "1.0.0.9";
    bundle.version.original_file_name = "rlxnews.exe";
    bundle.version.translations = {{0x0409, 1252}};
    platform::res::InstallResources(bundle);
    // Set in the environment so that a started program inherits the folder too; the tests then
    // look for leftover files in one place.
    setenv("TMPDIR", temp_.path().c_str(), 1);
    UseServer(server_.base_url());
    ASSERT_TRUE(WriteStatusValue("News", "old news", kStatusKeyPath));
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    UiTest::TearDown();
  }

  // Appends to the settings instead of rewriting them, so a test that moves from server to server
  // relies on the last news_server line winning. An empty server writes an empty value, which
  // counts as no server set.
  void UseServer(const std::string& server) {
    // The unnamed stream is closed at the end of this statement, so the lines are on disk before
    // the settings are read again.
    std::ofstream(prefix_.root() / "settings", std::ios::app)
        << "news_server=" << server << "\nnews_test_ca_file=" << server_.ca_file().string() << "\n";
    platform::SetPrefixRoot(prefix_.root());  // reads the settings again
  }

  // The host path of the news file under the default program folder, for looking at what the check
  // wrote without going through its own path mapping.
  std::filesystem::path NewsFile() const {
    return prefix_.drive_c() / "Program Files/Norvane/Vudizevi Zadozazo/Logs/News.txt";
  }

  // Registers a browser that records its arguments in `out`.
  void RegisterRecordingBrowser(const std::filesystem::path& out) {
    // The script lies beside the temporary folder, not in it, because the tests require that
    // folder to be empty after a check.
    const std::filesystem::path script = temp_.path().parent_path() / (temp_.path().filename().string() + ".sh");
    scripts_.push_back(script);
    // Writes one argument per line to a .tmp file and then renames it, so a test waiting for the
    // output file to appear cannot read it half written.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << out.string() << ".tmp\" && mv \""
                          << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    chmod(script.c_str(), 0755);
    // The command is stored with a Windows path, so the host path is mapped first. The quotes
    // around %1 keep the address together as one argument.
    RegisterBrowser("\"" + *platform::MapToWindows(script) + "\" \"%1\"");
  }
  // Links .html to the class htmlfile and gives that class an open command, the two steps by which
  // a browser is looked up. The lengths passed count the closing NUL of each text.
  void RegisterBrowser(const std::string& command) {
    for (auto [path, text] : {std::pair<std::string, std::string>{".html", "htmlfile"},
                              {"htmlfile\\shell\\open\\command", command}}) {
      RegKey key;
      ASSERT_EQ(RegKey::Create(RegRoot::kClassesRoot, path, platform::kKeyAllAccess, nullptr, &key, nullptr),
                platform::kSuccess);
      ASSERT_EQ(key.SetValue("", platform::kRegSz, text.c_str(), static_cast<std::uint32_t>(text.size() + 1)),
                platform::kSuccess);
    }
  }

  rlx_test::HttpsTestServer server_;
  rlx_test::ScopedTempDir temp_;
  std::vector<std::filesystem::path> scripts_;
  // The scripts lie outside the temporary folder, so its removal would not take them along. Doing
  // this in the destructor covers tests that an ASSERT ended early.
  ~NewsCheckTest() override {
    for (const auto& script : scripts_) std::filesystem::remove(script);
  }
};

TEST_F(NewsCheckTest, NewsStoredAndKeptInTheLogsFolder) {
  const std::string file = std::string(kHeader) + "line one\nline two\r\n";
  server_.SetFile("update/news.txt", file);
  // The notice names the version set in SetUp, so the comparison runs but has nothing to offer.
  server_.SetFile("update/update.txt", std::string(kHeader) + "1.0.0.9\nhttps://d.example/setup.exe\n");

  const NewsCheckResult result = CheckNewsAndUpdate();
  EXPECT_EQ(result.downloads, 2);
  EXPECT_TRUE(result.compared);
  // The header line and the line feeds are dropped while the carriage return stays: 8 + 8
  // characters, the carriage return and the NUL make 18 bytes. The file on disk keeps the download
  // unchanged.
  EXPECT_EQ(ReadStatus("News"), std::string("line oneline two\r\0", 18));
  EXPECT_EQ(ReadHostFile(NewsFile()), file);
  EXPECT_EQ(server_.RequestPaths(), (std::vector<std::string>{kNewsPath, kUpdatePath}));
  for (const std::string& agent : server_.UserAgents()) EXPECT_EQ(agent, "rlxnews/1.0.0.9");
  EXPECT_TRUE(headless::MessageBoxes().empty()) << "the same version offers nothing";
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path())) << "the update notice's file is deleted";
}

TEST_F(NewsCheckTest, FailedNewsLeavesTheStoredNews) {
  server_.SetFile("update/update.txt", std::string(kHeader) + "1.0.0.9\n");
  struct Case {
    const char* what;
    std::string bytes;
    std::string mode;
    int downloads;
  };
  // The notice succeeds in each case, so one download is the least that can be counted. A wrong
  // header still counts as a download, hence 2. The last case is 26 header bytes plus 65536, or
  // 65562, over the limit. The wrong header has to come first: its file is then there for the
  // later cases to leave alone.
  const Case cases[] = {
      {"header in another case", "Norvane Vudizevi Zadozazo\nnew news\n", "", 2},
      {"status 404", std::string(kHeader) + "new news\n", "404", 1},
      {"broken off part-way", std::string(kHeader) + "new news\n", "partial", 1},
      {"longer than 64 KiB", std::string(kHeader) + std::string(64 * 1024, 'n'), "", 1},
  };
  for (const Case& c : cases) {
    server_.SetFile("update/news.txt", c.bytes, c.mode);
    const NewsCheckResult result = CheckNewsAndUpdate();
    EXPECT_TRUE(result.compared) << c.what << ": the update notice is still read";
    EXPECT_EQ(result.downloads, c.downloads) << c.what;
    EXPECT_EQ(ReadStatus("News"), std::string("old news\0", 9)) << c.what;
  }
  // Only the well-formed download with a wrong header was written to disk.
  EXPECT_EQ(ReadHostFile(NewsFile()), cases[0].bytes);
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

TEST_F(NewsCheckTest, NoServerPlainHttpOrServerDownChangeNothing) {
  // Both files are good and the notice names a newer version, so any contact with the server would
  // show up as a request, a stored file or a box.
  server_.SetFile("update/news.txt", std::string(kHeader) + "new news\n");
  server_.SetFile("update/update.txt", std::string(kHeader) + "9.0.0.0\nhttps://d.example/setup.exe\n");
  // No server at all, the test server's own live port asked over plain http, and a port where
  // nothing listens.
  const std::string servers[] = {
      "",
      "http://localhost:" + std::to_string(server_.port()),
      "https://localhost:" + std::to_string(rlx_test::ClosedLoopbackPort()),
  };
  for (const std::string& server : servers) {
    UseServer(server);
    testing::internal::CaptureStderr();
    const NewsCheckResult result = CheckNewsAndUpdate();
    EXPECT_FALSE(result.compared) << server;
    EXPECT_EQ(result.downloads, 0) << server;
    const std::string log = testing::internal::GetCapturedStderr();
    // This asks whether the address starts with "http:"; an https address does not match, since
    // its fifth character is an s.
    if (server.rfind("http:", 0) == 0) {
      EXPECT_NE(log.find("only https:"), std::string::npos) << log;
    }
    EXPECT_EQ(ReadStatus("News"), std::string("old news\0", 9)) << server;
  }
  EXPECT_TRUE(server_.RequestPaths().empty());
  EXPECT_FALSE(std::filesystem::exists(NewsFile()));
  EXPECT_TRUE(headless::MessageBoxes().empty());
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

TEST_F(NewsCheckTest, FailedUpdateNoticeIsNotCompared) {
  server_.SetFile("update/news.txt", std::string(kHeader) + "new news\n");
  struct Case {
    std::string bytes;
    std::string mode;
    int downloads;
  };
  const Case notices[] = {
      {std::string(kHeader) + "9.0.0.0\n", "404", 1},
      {std::string(kHeader) + "9.0.0.0\n", "partial", 1},
      {std::string(kHeader) + "9.0.0.0\n" + std::string(64 * 1024, 'u'), "", 1},
      {"NORVANE VUDIZEVI ZADOZAZO\n9.0.0.0\n", "", 2},
  };
  for (const Case& c : notices) {
    server_.SetFile("update/update.txt", c.bytes, c.mode);
    const NewsCheckResult result = CheckNewsAndUpdate();
    EXPECT_FALSE(result.compared) << c.mode;
    EXPECT_EQ(result.downloads, c.downloads) << c.mode;
  }
  EXPECT_TRUE(headless::MessageBoxes().empty());
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

TEST_F(NewsCheckTest, NewerVersionIsOfferedAndOpenedInTheBrowser) {
  server_.SetFile("update/news.txt", std::string(kHeader) + "news\n");
  const std::filesystem::path opened = temp_.path().parent_path() / (temp_.path().filename().string() + ".args");
  RegisterRecordingBrowser(opened);
  server_.SetFile("update/update.txt", std::string(kHeader) + "1.0.0.10\nhttps://d.example/setup.exe?a=1&b=2\n");

  // Queued before the check starts, because the call does not return until its question has an
  // answer.
  headless::QueueMessageBoxAnswer(platform::ui::kIdYes);
  EXPECT_TRUE(CheckNewsAndUpdate().compared);
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  const headless::ShownMessageBox& box = headless::MessageBoxes()[0];
  EXPECT_EQ(box.owner, platform::ui::kNoWindow);
  EXPECT_EQ(box.caption, "Norvane Vudizevi Zadozazo Update");
  EXPECT_EQ(box.type, platform::ui::kMbYesNo | platform::ui::kMbIconQuestion);
  EXPECT_EQ(box.text,
            "A newer version of Norvane Vudizevi Zadozazo is available. In order to install that first you will "
            "have to un-install the existing one and then will have to install this downloaded setup. Do you "
            "want to download it now?");
  // The browser runs detached; wait for what it recorded.
  for (int i = 0; i < 1000 && !std::filesystem::exists(opened); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // One line of output means the browser got the whole address as one argument; a shell that had
  // seen the bare & would have split it.
  EXPECT_EQ(ReadHostFile(opened), "https://d.example/setup.exe?a=1&b=2\n");
  std::filesystem::remove(opened);
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

TEST_F(NewsCheckTest, WhatIsOfferedAndWhatIsOpened) {
  server_.SetFile("update/news.txt", std::string(kHeader) + "news\n");
  // A browser that cannot start: every launch shows the launcher's error
  // box, so a second box tells that the address was handed on.
  RegisterBrowser("Z:\\nonexistent\\browser");
  struct Case {
    const char* what;
    std::string notice;
    int answer;
    std::size_t boxes;
  };
  // The box count tells how far each case went: 0 is no offer, 1 is the question alone, 2 is the
  // question and the launcher's error. A plain http address, a missing one and one with a trailing
  // carriage return are still offered, but Yes opens nothing. 1.0.1 is not offered despite its
  // higher third field, as it lacks a fourth.
  const Case cases[] = {
      {"newer, https, Yes", "1.0.0.10\nhttps://d.example/setup.exe\n", platform::ui::kIdYes, 2},
      {"newer, https, No", "1.0.0.10\nhttps://d.example/setup.exe\n", platform::ui::kIdNo, 1},
      {"newer, http, Yes", "1.0.0.10\nhttp://d.example/setup.exe\n", platform::ui::kIdYes, 1},
      {"newer, no address, Yes", "1.0.0.10\n", platform::ui::kIdYes, 1},
      {"newer, address ends in a carriage return", "2.0.0.0\r\nhttps://d.example/setup.exe\r\n",
       platform::ui::kIdYes, 1},
      {"three fields", "1.0.1\nhttps://d.example/setup.exe\n", platform::ui::kIdYes, 0},
      {"older", "1.0.0.8\nhttps://d.example/setup.exe\n", platform::ui::kIdYes, 0},
  };
  for (const Case& c : cases) {
    // Boxes are counted per case, so those shown in the case before have to be cleared first.
    headless::Reset();
    server_.SetFile("update/update.txt", std::string(kHeader) + c.notice);
    // The first answer is for the question and the second for the launcher's error box, which
    // shows up in the first case alone.
    headless::QueueMessageBoxAnswer(c.answer);
    headless::QueueMessageBoxAnswer(platform::ui::kIdOk);
    testing::internal::CaptureStderr();
    // True even when nothing is offered: it says that the notice was fetched and had its header,
    // not that its version was newer.
    EXPECT_TRUE(CheckNewsAndUpdate().compared) << c.what;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(headless::MessageBoxes().size(), c.boxes) << c.what;
  }
}

// The check is stamped once a download came down, and only then: with no
// server, or every download failing, nothing is stamped, so the next start
// the same day tries again.
TEST_F(NewsCheckTest, RunStampsOnlyWhenADownloadSucceeded) {
  // The stamps below are compared for equality with this one reading, so the test relies on
  // LocalNow standing still while it runs.
  const std::string now = EncodeStatusTime(platform::LocalNow());
  RegKey key;
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, kStatusKeyPath, platform::kKeyAllAccess, nullptr, &key, nullptr),
            platform::kSuccess);
  const std::string down = "https://localhost:" + std::to_string(rlx_test::ClosedLoopbackPort());
  struct Case {
    const char* what;
    std::string server;
    const char* news_mode;  // how the server answers: "" the file, "404", "partial"
    const char* notice_mode;
    NewsRunOutcome outcome;
    std::size_t requests;  // requests that reached the test's server
  };
  // One file is enough for kChecked, and both have to fail for kAllFailed. A failed download still
  // reaches the server, so the 404 and partial cases count 2 requests, while the closed port
  // counts none.
  const Case cases[] = {
      {"no server", "", "", "", NewsRunOutcome::kNoServer, 0},
      {"server down", down, "", "", NewsRunOutcome::kAllFailed, 0},
      {"both files missing", server_.base_url(), "404", "404", NewsRunOutcome::kAllFailed, 2},
      {"both broken off", server_.base_url(), "partial", "partial", NewsRunOutcome::kAllFailed, 2},
      {"only the news", server_.base_url(), "", "404", NewsRunOutcome::kChecked, 2},
      {"only the notice", server_.base_url(), "404", "", NewsRunOutcome::kChecked, 2},
      {"both", server_.base_url(), "", "", NewsRunOutcome::kChecked, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseServer(c.server);
    server_.SetFile("update/news.txt", std::string(kHeader) + "news\n", c.news_mode);
    server_.SetFile("update/update.txt", std::string(kHeader) + "1.0.0.9\n", c.notice_mode);
    // Makes the check due again after a case that stamped it. The result is not looked at, since
    // there may be no stamp to delete.
    key.DeleteValue("LastUpdateChecked");
    // The server's list of requests grows over all the cases, so each case counts from here.
    const std::size_t before = server_.RequestPaths().size();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunDailyNewsCheck(), c.outcome);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(server_.RequestPaths().size() - before, c.requests);
    if (c.outcome == NewsRunOutcome::kChecked) {
      EXPECT_EQ(ReadStatus("LastUpdateChecked"), now);
      // The second run on the same day stops at the stamp, so the number of requests must not
      // move.
      EXPECT_EQ(RunDailyNewsCheck(), NewsRunOutcome::kNotDue) << "checked today";
      EXPECT_EQ(server_.RequestPaths().size() - before, c.requests);
    } else {
      EXPECT_EQ(ReadStatus("LastUpdateChecked"), std::nullopt);
      testing::internal::CaptureStderr();
      // With no stamp left behind, the second run makes the same requests again, which doubles the
      // count: 2 becomes 4.
      EXPECT_EQ(RunDailyNewsCheck(), c.outcome) << "tried again at the next start";
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(server_.RequestPaths().size() - before, 2 * c.requests);
    }
  }

  // Checked earlier today: nothing is downloaded and the stamp stays.
  platform::BrokenDownTime earlier = platform::LocalNow();
  // The same date at another hour: the check goes by the day and not by the time passed. Unless
  // the test runs in the first hour, a stamp written anew would also differ from these bytes.
  earlier.hour = 0;
  const std::string earlier_bytes = EncodeStatusTime(earlier);
  ASSERT_EQ(key.SetValue("LastUpdateChecked", platform::kRegBinary, earlier_bytes.data(), 16), platform::kSuccess);
  const std::size_t before = server_.RequestPaths().size();
  EXPECT_EQ(RunDailyNewsCheck(), NewsRunOutcome::kNotDue);
  EXPECT_EQ(server_.RequestPaths().size(), before);
  EXPECT_EQ(ReadStatus("LastUpdateChecked"), earlier_bytes);
}

// The rlxnews program itself: its exit status and what it says on
// standard error for each way a run can end.
TEST_F(NewsCheckTest, ProgramTellsHowTheRunEnded) {
  // A version this low is older than the program's own, so no run in this test stops to ask a
  // question.
  const std::string notice = std::string(kHeader) + "0.0.0.1\nhttps://d.example/setup.exe\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string server;
    const char* news_mode;  // how the server answers: "" the file, "404", "partial"
    const char* notice_mode;
    int exit_code;
    std::vector<std::string> err;  // parts standard error must hold; none: it stays empty
    bool stamped;
  };
  const std::string usage = "Usage: rlxnews\n";
  // Exit status 0 covers the help and any run that fetched something, 1 a run that fetched
  // nothing, and 2 a wrong argument. One failed download is reported on standard error but does
  // not change the status or hold back the stamp.
  const Case cases[] = {
      {"help", {"--help"}, server_.base_url(), "", "", 0, {}, false},
      {"an argument", {"now"}, server_.base_url(), "", "", 2, {"rlxnews: unknown argument \"now\"\n", usage}, false},
      {"no server", {}, "", "", "", 1,
       {"rlxnews: no news server is set (the prefix setting news_server); nothing was fetched\n"}, false},
      {"every download fails", {}, server_.base_url(), "404", "partial", 1,
       {"download of " + server_.base_url() + "//update//news.txt failed",
        "download of " + server_.base_url() + "//update//update.txt failed",
        "rlxnews: every download failed; the check is tried again at the next start\n"},
       false},
      {"the news alone", {}, server_.base_url(), "", "404", 0,
       {"download of " + server_.base_url() + "//update//update.txt failed"}, true},
      {"both", {}, server_.base_url(), "", "", 0, {}, true},
  };
  RegKey key;
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, kStatusKeyPath, platform::kKeyAllAccess, nullptr, &key, nullptr),
            platform::kSuccess);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseServer(c.server);
    server_.SetFile("update/news.txt", std::string(kHeader) + "news\n", c.news_mode);
    server_.SetFile("update/update.txt", notice, c.notice_mode);
    key.DeleteValue("LastUpdateChecked");
    std::vector<std::string> args = {RLXNEWS_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const rlx_test::ProgramRun run = RunProgram(args, prefix_.root(), {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    // A case without expected parts demands silence; the loop after this would accept any output
    // for it.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    }
    for (const std::string& part : c.err) EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
    // The usage text goes to standard output for --help alone; after a wrong argument it is
    // expected on standard error, which the table checks.
    const bool help = c.args == std::vector<std::string>{"--help"};
    EXPECT_EQ(run.out.rfind(usage, 0) == 0, help) << run.out;
    EXPECT_EQ(run.out.find("\n  1  nothing was fetched") != std::string::npos, help) << run.out;
    EXPECT_EQ(ReadStatus("LastUpdateChecked").has_value(), c.stamped);
  }
}

// A full disk (the news file on /dev/full, where every write meets ENOSPC)
// is named as one; the update notice is still read and the check stamped.
TEST_F(NewsCheckTest, ProgramNamesAFullDisk) {
  server_.SetFile("update/news.txt", std::string(kHeader) + "new news\n");
  server_.SetFile("update/update.txt", std::string(kHeader) + "0.0.0.1\n");
  // The link stands where the program will write its news file, so the folder has to exist before
  // the program would make it.
  std::filesystem::create_directories(NewsFile().parent_path());
  std::filesystem::create_symlink("/dev/full", NewsFile());
  const rlx_test::ProgramRun run = RunProgram({RLXNEWS_PROGRAM}, prefix_.root(), {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("rlxnews: cannot write C:\\Program Files\\Norvane\\Vudizevi Zadozazo\\Logs\\News.txt: "
                         "There is not enough space on the disk.\n"),
            std::string::npos)
      << run.err;
  // The news is stored in the registry only after its file is written, so the failed write leaves
  // the old text. The downloads themselves succeeded, hence exit status 0 and a stamp.
  EXPECT_EQ(ReadStatus("News"), std::string("old news\0", 9));
  EXPECT_TRUE(ReadStatus("LastUpdateChecked").has_value());
}

// A local-machine hive overwritten with garbage: nothing can be checked or
// stamped, and the program ends with the hive's state as the reason.
TEST(NewsProgramTest, GarbageHiveEndsWithTheReason) {
  // A bare prefix in place of the fixture, whose SetUp stores a status value in the registry and
  // so needs a hive that works.
  rlx_test::ScopedTempPrefix prefix;
  const std::filesystem::path hive = prefix.root() / "registry" / "hklm.db";
  std::filesystem::create_directories(hive.parent_path());
  std::ofstream(hive, std::ios::binary) << std::string(4096, 'x');
  // With a server set, the run cannot end for want of one, and the closed port keeps it off the
  // network should it get as far as a download.
  std::ofstream(prefix.root() / "settings", std::ios::app) << "news_server=https://localhost:"
                                                          << rlx_test::ClosedLoopbackPort() << "\n";
  const rlx_test::ProgramRun run = RunProgram({RLXNEWS_PROGRAM}, prefix.root(), {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("file is not a database"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("rlxnews: the registry failed: The configuration registry database is corrupt.\n"),
            std::string::npos)
      << run.err;
  // "not an error" is SQLite's text for success; finding it would mean the reason was read after
  // the failure's own state had been lost.
  EXPECT_EQ(run.err.find("not an error"), std::string::npos) << run.err;
}

// A display that counts the programs that connect to it and turns each
// away at once, so a program that tries to open it goes on without it.
class CountingDisplay {
 public:
  // The process id spreads out the starting number so that test programs running side by side
  // seldom meet. Process 12345 tries 60345 first, then 60352 if that is taken, and so on below
  // 61000; if none is free, name() stays empty.
  CountingDisplay() {
    // An X display's socket, in the abstract namespace where clients look
    // first; a number far above any display a desktop or Xvfb uses.
    for (int number = 60000 + getpid() % 1000; number < 61000 && fd_ < 0; number += 7) {
      // Non-blocking, so that accept returns at once if a client has left since poll saw it.
      // Close-on-exec, so that the program under test does not inherit the listening socket.
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
      // The first byte of sun_path stays zero, which marks a name in the abstract namespace; the
      // name itself starts at the second.
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      // In an abstract name every byte within the length counts, so passing the size of the whole
      // structure would make the trailing zeros part of the name and no client would find it.
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 8) == 0) {
        fd_ = fd;
        name_ = ":" + std::to_string(number);
      } else {
        close(fd);
      }
    }
    // Started last, when fd_ and name_ have their final values; the thread can then read fd_
    // without a lock.
    if (fd_ >= 0) turner_ = std::thread([this] { TurnAway(); });
  }
  ~CountingDisplay() {
    // The order matters: the thread sees the flag within one poll timeout, about 20 ms, and has to
    // be joined before fd_ is closed, or it could poll a descriptor already in use for something
    // else.
    stop_ = true;
    if (turner_.joinable()) turner_.join();
    if (fd_ >= 0) close(fd_);
  }
  // ":<number>", or "" when no display socket could be made.
  const std::string& name() const { return name_; }
  int connections() const { return connections_; }

 private:
  void TurnAway() {
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      // The short timeout lets the loop look at stop_ again even when no client ever comes.
      if (poll(&ready, 1, 20) <= 0) continue;
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      // Counted before the close, so a client that finds itself turned away has already been
      // counted.
      ++connections_;
      close(client);
    }
  }

  int fd_ = -1;
  std::string name_;
  // Both are shared between the test's thread and the one that turns clients away, hence atomic.
  std::atomic<bool> stop_ = false;
  std::atomic<int> connections_ = 0;
  std::thread turner_;
};

// The console starts rlxnews every hour, and most runs have nothing to ask:
// they end without opening the display, whose toolkit costs more than the
// run itself; only the question of a newer version starts it (above).
TEST(NewsProgramTest, ARunThatAsksNothingNeverOpensTheDisplay) {
  CountingDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no display socket could be made";
  rlx_test::ScopedTempPrefix prefix;
  const char* outer = std::getenv("DISPLAY");
  // A copy, because the setenv below may replace the storage that getenv pointed to. The pointer
  // itself is used afterwards only to tell an unset variable from an empty one.
  const std::string kept = outer != nullptr ? outer : "";
  setenv("DISPLAY", display.name().c_str(), 1);
  // No news server is set: the run ends with its reason, asking nothing.
  const rlx_test::ProgramRun run = RunProgram({RLXNEWS_PROGRAM}, prefix.root(), {"WAYLAND_DISPLAY"});
  if (outer != nullptr) {
    setenv("DISPLAY", kept.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("no news server is set"), std::string::npos) << run.err;
  EXPECT_EQ(display.connections(), 0);
}

TEST_F(NewsCheckTest, SecondProgramEndsAtOnceWhileTheFirstAsks) {
  server_.SetFile("update/news.txt", std::string(kHeader) + "news\n");
  server_.SetFile("update/update.txt", std::string(kHeader) + "1.0.0.10\nhttps://d.example/setup.exe\n");

  // The first rlxnews runs on a worker; its question waits for this thread,
  // the toolkit's, which does not answer until the second has ended.
  std::atomic<bool> first_done = false;
  // The worker holds the instance mutex until its run is over, and that is what the second program
  // meets. An ASSERT in here leaves the lambda alone, so first_done would stay false.
  std::thread first([&] {
    platform::NamedMutex instance;
    ASSERT_TRUE(TakeNewsInstance(&instance));
    RunDailyNewsCheck();
    first_done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (server_.RequestPaths().size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The notice has been asked for, so what remains for the worker is the question, which stays
  // open as long as this thread does not pump messages.
  ASSERT_EQ(server_.RequestPaths().size(), 2u);

  // The first stamps only after its question: were the second to run, it
  // would find no stamp and fetch again.
  EXPECT_EQ(ReadStatus("LastUpdateChecked"), std::nullopt);
  // The started program finds the test's prefix through this variable, and with it the same
  // registry and server. It is unset again right after the run.
  setenv("RLX_PREFIX", prefix_.root().c_str(), 1);
  int exit_code = -1;
  EXPECT_EQ(platform::SpawnAndWait({RLXNEWS_PROGRAM}, &exit_code), platform::kSuccess);
  unsetenv("RLX_PREFIX");
  EXPECT_EQ(exit_code, 0);
  // Still the first program's two requests: the second ended with status 0 without fetching or
  // stamping anything.
  EXPECT_EQ(server_.RequestPaths().size(), 2u);
  EXPECT_EQ(ReadStatus("LastUpdateChecked"), std::nullopt);
  // Shows that the second program ended while the first was still at its question, not after it
  // had finished.
  EXPECT_FALSE(first_done);

  headless::QueueMessageBoxAnswer(platform::ui::kIdNo);
  const auto answer_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The question is shown and answered on this thread, so messages have to be pumped until the
  // worker reports its end; joining without that would wait forever.
  while (!first_done && std::chrono::steady_clock::now() < answer_deadline) {
    platform::ui::PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  first.join();
  EXPECT_EQ(headless::MessageBoxes().size(), 1u);
  EXPECT_TRUE(ReadStatus("LastUpdateChecked").has_value()) << "the first stamps once its comparison ran";
}

// The program asked to end while it offers a newer version (SIGTERM from
// a kill or the end of the session): the question closes unanswered and
// the program ends by itself, the news stored and no temporary file left.
TEST_F(NewsCheckTest, AStopSignalEndsTheProgramBetweenItsSteps) {
  // The program runs as a process of its own and opens a real display, so the headless answers of
  // this process do not reach it. In CI a missing display is a failure, so that the test cannot
  // drop out unnoticed.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    if (rlx_test::InCi()) FAIL() << "no display in CI: the question needs Xvfb";
    GTEST_SKIP() << "no display: the program asks nothing";
  }
  server_.SetFile("update/news.txt", std::string(kHeader) + "news\n");
  // Far above the version built into the program, so that the question is sure to come.
  server_.SetFile("update/update.txt", std::string(kHeader) + "99.0.0.0\nhttps://d.example/setup.exe\n");
  setenv("RLX_PREFIX", prefix_.root().c_str(), 1);
  std::string program = RLXNEWS_PROGRAM;
  // posix_spawn takes writable argument strings and a list that ends in a null pointer, hence the
  // std::string that is not const. It is used here because the test needs the process id while the
  // program still runs.
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  unsetenv("RLX_PREFIX");
  ASSERT_EQ(spawned, 0);
  // Both files fetched: the question follows. Readiness, not timing.
  for (int i = 0; i < 3000 && server_.RequestPaths().size() < 2; ++i) platform::SystemClock().Sleep(10);
  // The wait above gives up after 3000 rounds of 10 ms, 30 seconds. The second request has arrived
  // by now, but the question may not be open yet; the expected end is the same either way.
  EXPECT_EQ(server_.RequestPaths().size(), 2u);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(rlx_test::WaitForChild(pid, 30000, &status)) << "rlxnews did not end after SIGTERM";
  // The program has to leave through its own exit; death by SIGTERM's default action would skip
  // the deletion of the temporary file.
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(ReadStatus("News"), std::string("news\0", 5));
  EXPECT_TRUE(std::filesystem::is_empty(temp_.path())) << "the update notice's file is deleted";
}

}  // namespace
