// The preset wizard: the program search on a test drive, the program page
// and the preset rules of Finish.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "core/config/app_engine_service.h"
#include "core/config/known_apps.h"
#include "core/config/zones.h"
#include "editors/wizard/wiz_pages.h"
#include "editors/wizard/wiz_search_pages.h"
#include "platform/fs/folder_walk.h"
#include "platform/net/net_tables.h"
#include "platform/res/resource_bundle.h"
#include "tests/editors/wizard/wizard_fixture.h"

namespace rlx_test {
namespace {

class SearchPagesTest : public WizardTest {
 protected:
  void TearDown() override {
    ClearKnownAppsFound();
    WizardTest::TearDown();
  }

  void Place(const std::filesystem::path& relative) {
    const std::filesystem::path file = prefix_.drive_c() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "program";
  }

  CWizFindApps* SearchPage() { return dynamic_cast<CWizFindApps*>(wizard().FindPage(kPageFindApps)); }
  CWizPrograms* ProgramPage() { return dynamic_cast<CWizPrograms*>(wizard().FindPage(kPagePrograms)); }
  std::int32_t Shown() { return wizard().ActiveEntry()->page_id; }
  // The search page's own Skip button as the page shows it: its last
  // state call, or "loaded" before any.
  std::string PageSkipButton() {
    const auto& calls = headless::PageCalls(*SearchPage()->browser().view());
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->function == "RLX_ChangeWizFindAppsSkipBtnState") return it->args.at(0);
    }
    return "loaded";
  }
  // Runs the loop until the search page has had its end message.
  void WaitForSearchEnd() {
    ui::RunLoopUntil([&] { return wizard().button_enabled(CDlgWizard::kNext); });
  }
};

TEST_F(SearchPagesTest, FoundProgramsAreSteppedThroughTickedAndGivenTheirRules) {
  Place("Windows/System32/ftp.exe");  // found by its hint, without the walk
  Place("Apps/Explorer/deep/IEXPLORE.EXE");
  Place("Apps/Remote/mstsc.exe");
  Place("Apps/Zzz/mstsc.exe");  // met after the first folder: not used
  struct Seen {
    std::int32_t page;
    int index;
    std::string path;
  };
  std::vector<Seen> seen;
  std::vector<std::string> boxes;
  auto note = [&] {
    CWizPrograms* page = ProgramPage();
    seen.push_back({Shown(), page != nullptr ? page->current_index() : -1, page != nullptr ? page->path_text() : ""});
  };
  RunFlow([&] { flows_->RunPresetWizard(*host_); },
          [&] {
            EXPECT_EQ(Shown(), kPagePresetApplications);
            Press("WizardNext");
            EXPECT_EQ(Shown(), kPageFindApps);
            EXPECT_FALSE(wizard().button_enabled(CDlgWizard::kNext));  // off while the search runs
            EXPECT_FALSE(wizard().button_enabled(CDlgWizard::kBack));
            EXPECT_NE(PageSkipButton(), "0");
            EXPECT_EQ(SearchPage()->message_text(), "You can press Skip to skip this step.");
            WaitForSearchEnd();
            EXPECT_EQ(SearchPage()->message_text(), "Press Next to review and approve the applications");
            EXPECT_EQ(PageSkipButton(), "0");
            EXPECT_TRUE(wizard().button_enabled(CDlgWizard::kBack));
            ASSERT_EQ(CountFoundKnownAppExes(), 3);
            Press("WizardNext");
            note();
            for (int i = 0; i < 3; ++i) {
              if (i != 1) PageCall("fnWizPrgToggleRuleChk");  // the first and the third ticked
              Press("WizardNext");
              note();
            }
            Press("WizardBack");  // back from 152: the third again
            note();
            Press("WizardBack");  // the tick of the third was stored on leaving
            note();
            Press("WizardFinish");
          });
  const std::string system_ftp = "C:\\Windows\\System32\\ftp.exe";
  const std::string explorer = "C:\\Apps\\Explorer\\deep\\IEXPLORE.EXE";
  const std::string remote = "C:\\Apps\\Remote\\mstsc.exe";
  // Table order: FTP Client, Internet Explorer, Terminal Server Client.
  const std::vector<std::pair<std::int32_t, int>> expected = {
      {kPagePrograms, 0}, {kPagePrograms, 1}, {kPagePrograms, 2}, {kPageSetupComplete, 3},
      {kPagePrograms, 2}, {kPagePrograms, 1}};
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].page, expected[i].first) << i;
    if (seen[i].page == kPagePrograms) {
      EXPECT_EQ(seen[i].index, expected[i].second) << i;
    }
  }
  EXPECT_EQ(seen[0].path, system_ftp);  // the hint's folder has no "\" of its own
  EXPECT_EQ(seen[1].path, "C:\\Apps\\Explorer\\deep\\iexplore.exe");
  EXPECT_EQ(seen[2].path, remote);
  EXPECT_EQ(KnownAppTable()[7].found_folder, "C:\\Apps\\Explorer\\deep\\");

  std::map<std::string, int> rules;
  for (const CAppRule& rule : StoredRules()) ++rules[rule.filename];
  EXPECT_EQ(rules, (std::map<std::string, int>{{system_ftp, 1}, {remote, 1}}));
}

// The search page and the program page loaded anew, as after their web
// process ended, show the search's end and the tick they hold.
TEST_F(SearchPagesTest, PagesLoadedAnewShowWhatTheyHold) {
  Place("Windows/System32/ftp.exe");
  std::vector<std::string> search_fill;
  std::vector<std::string> program_fill;
  RunFlow([&] { flows_->RunPresetWizard(*host_); },
          [&] {
            Press("WizardNext");
            WaitForSearchEnd();
            search_fill = CallsAfterReload(*SearchPage());
            Press("WizardNext");
            PageCall("fnWizPrgToggleRuleChk");
            program_fill = CallsAfterReload(*ProgramPage());
            Press("WizardCancel");
          });
  EXPECT_EQ(search_fill,
            (std::vector<std::string>{"CFG_fnUpdateFilePath=",
                                      "CFG_fnUpdateMessage=Press Next to review and approve the applications",
                                      "RLX_ChangeWizFindAppsSkipBtnState=0"}));
  EXPECT_EQ(program_fill, (std::vector<std::string>{"RLX_fnUpdateRuleCheckBox=1"}));
}

TEST_F(SearchPagesTest, EntriesSharingTheirFirstExecutableBothGetTheFirstFolder) {
  // The table has no such pair of its own: a second entry for the remote
  // desktop client's executable stands in for the test's time.
  std::vector<KnownAppEntry>& table = KnownAppTable();
  const std::size_t size = table.size();
  KnownAppEntry twin;
  for (const KnownAppEntry& entry : table) {
    if (entry.first_exe == "mstsc.exe") twin = entry;
  }
  ASSERT_FALSE(twin.exes.empty());
  twin.display_name = "Remote Desktop";
  table.push_back(twin);
  struct Restore {
    std::vector<KnownAppEntry>& table;
    std::size_t size;
    ~Restore() { table.resize(size); }
  } restore{table, size};
  Place("Apps/Remote/mstsc.exe");
  Place("Apps/Zzz/MSTSC.EXE");
  RunFlow([&] { flows_->RunPresetWizard(*host_); },
          [&] {
            Press("WizardNext");
            WaitForSearchEnd();
            Press("WizardCancel");
          });
  std::vector<std::string> found;
  for (const KnownAppEntry& entry : table) {
    if (entry.first_exe == "mstsc.exe") found.push_back(entry.found_folder);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"C:\\Apps\\Remote\\", "C:\\Apps\\Remote\\"}));
}

// A drive whose root listing blocks until the test releases it.
class BlockingDrive {
 public:
  platform::FolderSource Source() {
    platform::FolderSource source;
    source.device = [](std::string_view, std::uint64_t* device) {
      *device = 1;
      return platform::kSuccess;
    };
    source.list = [this](std::string_view path, std::vector<platform::DirEntry>* entries) {
      std::unique_lock lock(mutex_);
      ++listings_;
      entered_.notify_all();
      released_cv_.wait(lock, [&] { return released_; });
      if (path == "C:\\") {
        *entries = {{"a.exe", platform::EntryKind::kFile, 1, 0, 1},
                    {"iexplore.exe", platform::EntryKind::kFile, 1, 0, 1},
                    {"sub", platform::EntryKind::kDirectory, 0, 0, 1}};
      } else {
        entries->clear();
      }
      return platform::kSuccess;
    };
    return source;
  }
  void WaitForListing() {
    std::unique_lock lock(mutex_);
    entered_.wait(lock, [&] { return listings_ > 0; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    released_cv_.notify_all();
  }
  int listings() {
    std::lock_guard lock(mutex_);
    return listings_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable entered_;
  std::condition_variable released_cv_;
  int listings_ = 0;
  bool released_ = false;
};

TEST_F(SearchPagesTest, SkipEndsTheWalkAndBackToTheFirstPageClearsTheResults) {
  BlockingDrive drive;
  platform::ScopedFolderSource scoped(drive.Source());
  Place("Windows/System32/ftp.exe");
  std::vector<std::int32_t> shown;
  RunFlow([&] { flows_->RunPresetWizard(*host_); },
          [&] {
            Press("WizardNext");
            drive.WaitForListing();
            PageCall("CFG_fnWizFindAppsSkipApps");
            drive.Release();  // the walk ends before the entry after the first
            WaitForSearchEnd();
            CWizFindApps* page = SearchPage();
            EXPECT_EQ(page->message_text(), "Press Next to review and approve the applications");
            EXPECT_FALSE(page->GetDlgItem(CWizFindApps::IDC_SKIP)->enabled());
            EXPECT_EQ(PageSkipButton(), "0");  // the page's own button too
            EXPECT_TRUE(wizard().button_enabled(CDlgWizard::kBack));
            EXPECT_EQ(drive.listings(), 1);
            EXPECT_EQ(KnownAppTable()[7].found_folder, "");  // iexplore.exe was not reached
            EXPECT_EQ(CountFoundKnownAppExes(), 1);          // the hint's find stays
            Press("WizardBack");
            shown.push_back(Shown());
            EXPECT_EQ(CountFoundKnownAppExes(), 0);
            Press("WizardNext");  // no second search: Next and Back on at once
            shown.push_back(Shown());
            EXPECT_TRUE(wizard().button_enabled(CDlgWizard::kNext));
            Press("WizardNext");  // nothing found: the last page, the step unchanged
            shown.push_back(Shown());
            EXPECT_EQ(wizard().current_step(), 1);
            Press("WizardCancel");
          });
  EXPECT_EQ(shown, (std::vector<std::int32_t>{kPagePresetApplications, kPageFindApps, kPageSetupComplete}));
  EXPECT_EQ(drive.listings(), 1);
  EXPECT_TRUE(StoredRules().empty());
}

TEST_F(SearchPagesTest, CancelDuringTheSearchStopsAndJoinsTheThread) {
  // A tree without end: every folder holds another.
  std::atomic<int> listings{0};
  platform::FolderSource endless;
  endless.device = [](std::string_view, std::uint64_t* device) {
    *device = 1;
    return platform::kSuccess;
  };
  endless.list = [&](std::string_view, std::vector<platform::DirEntry>* entries) {
    ++listings;
    *entries = {{"deeper", platform::EntryKind::kDirectory, 0, 0, 1}};
    return platform::kSuccess;
  };
  platform::ScopedFolderSource scoped(endless);
  RunFlow([&] { flows_->RunPresetWizard(*host_); },
          [&] {
            Press("WizardNext");
            while (listings <= 2) std::this_thread::yield();
            Press("WizardCancel");
          });
  // The pages are gone, and so is the thread: nothing lists any more.
  EXPECT_EQ(wizard().FindPage(kPageFindApps), nullptr);
  const int after = listings;
  ui::PumpPendingMessages();
  EXPECT_EQ(listings, after);
}

struct FirstRunCase {
  const char* level;
  bool reboot_later;
  std::uint32_t stored_state;
  std::int32_t state_now;  // the running console's
  std::uint32_t learn_mode;
  std::uint32_t max_num;
  int restarts;
};

TEST_F(SearchPagesTest, TheFirstRunWritesItsConfigurationByLevel) {
  platform::FakeNetTables tables;
  platform::NetAdapter lan;
  lan.index = 2;
  lan.address = 0xC0A8010A;
  lan.mask = 0xFFFFFF00;
  lan.type = 6;
  tables.AddAdapter(lan);
  platform::ScopedNetTables scoped(tables);
  {
    platform::RegKey tcpip;
    ASSERT_EQ(platform::RegKey::Create(platform::RegRoot::kLocalMachine, kTcpipServiceKey, platform::kKeyAllAccess,
                                       nullptr, &tcpip, nullptr),
              platform::kSuccess);
  }
  Place("Program Files/Remote/mstsc.exe");
  const std::string zone_name = platform::res::LoadString(57742);
  const FirstRunCase cases[] = {
      {"0", false, 0, 0, 0, 20, 1},
      {"1", true, 2, 0, 1, 200, 0},  // learning from the next start on
      {"2", true, 3, 3, 1, 200, 0},
  };
  for (const FirstRunCase& c : cases) {
    SCOPED_TRACE(c.level);
    host_->app.Mode = 0;
    ClearKnownAppsFound();  // the first run has no page that clears them
    const int restarts = restarts_;
    RunFlow([&] { flows_->RunFirstRunWizard(*host_); },
            [&] {
              PageCall("RLX_fnSetConfigurationPromptValue", {headless::Str(c.level)});
              Press("WizardNext");  // the local zone
              Press("WizardNext");  // the search
              WaitForSearchEnd();
              Press("WizardNext");
              ASSERT_EQ(Shown(), kPagePrograms);
              PageCall("fnWizPrgToggleRuleChk");
              Press("WizardNext");
              ASSERT_EQ(Shown(), kPageReboot);
              if (c.reboot_later) PageCall("CFG_fnWizConfigBootOption");
              Press("WizardFinish");
            });
    EXPECT_EQ(AppCtrlDword("Mode"), c.stored_state);
    EXPECT_EQ(host_->app.Mode, c.state_now);
    EXPECT_EQ(AppCtrlDword("LearnMode"), c.learn_mode);
    EXPECT_EQ(AppCtrlDword("MaxNum"), c.max_num);
    EXPECT_EQ(AppCtrlDword("Prompts"), static_cast<std::uint32_t>(std::atoi(c.level)));
    EXPECT_EQ(AppCtrlDword("TcpIn"), 1u);
    EXPECT_EQ(restarts_ - restarts, c.restarts);
    EXPECT_EQ(host_->app.DefaultZone, zone_name);
  }
  std::vector<CZone> zones;
  ASSERT_TRUE(ReadZones(&zones));
  ASSERT_FALSE(zones.empty());
  EXPECT_EQ(zones.back().name, zone_name);
  EXPECT_EQ(zones.back().start, 0xC0A80100u);
  EXPECT_EQ(zones.back().end, 0xC0A801FFu);
  platform::RegKey service;
  EXPECT_EQ(platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppEngineServiceKey, platform::kKeyRead,
                                   &service),
            platform::kSuccess);
  // The system processes of the emulated version with the zone as
  // address, and the ticked program's preset rule.
  int system_rules = 0;
  int remote_rules = 0;
  for (const CAppRule& rule : StoredRules()) {
    if (rule.filename == "System") {
      ++system_rules;
      EXPECT_EQ(rule.address.start, 0xC0A80100u);
    }
    if (rule.filename == "C:\\Program Files\\Remote\\mstsc.exe") ++remote_rules;
  }
  EXPECT_EQ(system_rules, 2);
  EXPECT_EQ(remote_rules, 1);
}

}  // namespace
}  // namespace rlx_test
