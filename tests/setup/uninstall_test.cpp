// Ending the installation's programs and removing an installation.
#include "setup/uninstall.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/util/registry_values.h"
#include "platform/process/process_table.h"
#include "setup/services.h"
#include "tests/setup/registry_view.h"
#include "tests/support/ui_fixture.h"

namespace {

namespace headless = platform::ui::headless;

constexpr char kProgramFolder[] = "C:\\Program Files\\Norvane\\";

// The fixture keeps the fake process table in force for the whole test. The order of the two
// members matters: the table is built before the scope that installs it and destroyed after it, so
// the installed table outlives its use. Tests later read what was ended from the same object.
class UninstallTest : public rlx_test::UiTest {
 protected:
  std::filesystem::path Installed(const char* name) const {
    return prefix_.drive_c() / "Program Files" / "Norvane" / name;
  }
  void AddProcess(std::uint32_t pid, const std::filesystem::path& image) { processes_.Add({pid, 1, image}); }

  platform::FakeProcessTable processes_;
  platform::ScopedProcessTable scoped_processes_{processes_};
};

// Each process differs from the expected victims in one way. 11 has the name of 10 in another
// case, and one process per name is ended, so 10 alone goes. 12 and 13 carry installed names but
// lie outside the program folder. 14 refuses to end, yet the call still returns true and reaches
// 15, which leaves 10 and 15.
TEST_F(UninstallTest, OnlyTheInstallationsOwnProcessesAreEnded) {
  // Joining an empty name leaves a trailing separator, so the parent path is the program folder
  // itself.
  std::filesystem::create_directories(Installed("").parent_path());
  AddProcess(10, Installed("rlx.exe"));  // the console, in the program folder
  AddProcess(11, Installed("RLX.exe"));  // a second console: one process per name
  AddProcess(12, "/usr/bin/rlxnews.exe");  // a host program that shares a name
  AddProcess(13, prefix_.drive_c() / "Program Files" / "Other" / "ostagent.exe");
  AddProcess(14, Installed("ostagent.exe"));
  processes_.DenyTerminate(14);  // another user's: stays, and the removal goes on
  AddProcess(15, Installed("rlxnews.exe"));

  EXPECT_TRUE(KillProcessesByName(kInstalledProcesses, kProgramFolder));
  EXPECT_EQ((std::vector<std::uint32_t>{10, 15}), processes_.Terminated());
  EXPECT_TRUE(headless::MessageBoxes().empty());
}

// The fake table is empty here, so no process has this id: the call reports false and must not
// stop the removal with a dialog.
TEST_F(UninstallTest, AProcessThatHasEndedIsNotedWithoutABox) {
  EXPECT_FALSE(KillProcessById(4242));
  EXPECT_TRUE(headless::MessageBoxes().empty());
}

class RemovalTest : public UninstallTest {
 protected:
  // The base fixture is set up first. A fatal failure in here keeps the test body from running, so
  // no removal is judged on a half-made installation.
  void SetUp() override {
    UninstallTest::SetUp();
    ASSERT_TRUE(RegisterAppEngineDriver());
    ASSERT_TRUE(RegisterNetworkEngine());
    ASSERT_TRUE(RegisterAgentService(kProgramFolder));
    SetStartupEntry(true, kProgramFolder);
    platform::RegKey product;
    // The value goes into a subkey, so the product key is not empty. A removal that can only
    // delete a key without children would leave it behind and fail the later checks.
    ASSERT_EQ(platform::kSuccess, platform::RegKey::Create(platform::RegRoot::kLocalMachine,
                                                            std::string(kProductKey) + "\\AppCtrl",
                                                            platform::kKeyWrite, nullptr, &product, nullptr));
    WriteRegDword(product, "MaxNum", 7);
  }

  // The run key is checked for values, not for its own absence. The last two checks guard against
  // removing too much: the TCP/IP service key and the parent of the product's key must outlive the
  // removal.
  void ExpectServicesRemoved() {
    EXPECT_FALSE(setup_test::KeyExists(kAppEngineServiceKey));
    EXPECT_FALSE(setup_test::KeyExists(kNetworkEngineServiceKey));
    EXPECT_FALSE(setup_test::KeyExists(kAgentServiceKey));
    EXPECT_TRUE(setup_test::ValuesOf(kRunKey).empty());
    EXPECT_TRUE(setup_test::KeyExists(kTcpipServiceKey));
    EXPECT_TRUE(setup_test::KeyExists("SYSTEM\\Software\\Norvane"));
  }
};

TEST_F(RemovalTest, UninstallAsksBeforeRemovingTheConfiguration) {
  // The headless box takes its answer from a queue, so the answer has to be queued before the run
  // that asks.
  headless::QueueMessageBoxAnswer(platform::ui::kIdNo);
  RunUninstall(false, kProgramFolder);
  ExpectServicesRemoved();
  EXPECT_TRUE(setup_test::KeyExists(kProductKey));
  ASSERT_EQ(1u, headless::MessageBoxes().size());
  EXPECT_EQ("Would you like to remove Norvane Vudizevi Zadozazo configuration settings too?",
            headless::MessageBoxes()[0].text);
  EXPECT_EQ(platform::ui::kMbYesNo | platform::ui::kMbIconQuestion, headless::MessageBoxes()[0].type);

  // The second run starts with the services already gone and the configuration kept. It must get
  // through to the question again, and this time Yes removes the key.
  headless::QueueMessageBoxAnswer(platform::ui::kIdYes);
  RunUninstall(false, kProgramFolder);
  EXPECT_FALSE(setup_test::KeyExists(kProductKey));
}

TEST_F(RemovalTest, RollbackRemovesTheConfigurationWithoutAsking) {
  RunUninstall(true, kProgramFolder);
  ExpectServicesRemoved();
  EXPECT_FALSE(setup_test::KeyExists(kProductKey));
  EXPECT_TRUE(headless::MessageBoxes().empty());
}

}  // namespace
