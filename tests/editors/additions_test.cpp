// The allowed or banned program dialog and the zone dialog with fake pages
// in a temporary prefix: the records they store, their refusals, a ban
// that replaces a trusted entry, a store that refuses writes, and records
// that another thread stores while a dialog waits for the store's lock.
#include <sqlite3.h>

#include <future>
#include <thread>

#include "core/config/app_rules_store.h"
#include "core/config/zones.h"
#include "editors/additions/dlg_app_name.h"
#include "editors/additions/dlg_zone.h"
#include "platform/fs/prefix.h"
#include "tests/core/ip_test_util.h"
#include "tests/editors/editor_fixture.h"

namespace rlx_test {
namespace {

using headless::Str;

using rlx_test::Ip;

// Makes every registry write of the local-machine hive fail, as a store
// whose disk refuses writes: the rewrite fails and the old list stays.
void RefuseRegistryWrites() {
  std::vector<CAppRule> rules;
  int keys = 0;
  ReadAppRules(&rules, &keys);  // the hive exists, with its tables
  const auto file = platform::PrefixPath(platform::PrefixFolder::kRegistry) / "hklm.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const char* sql =
      "CREATE TRIGGER refuse_insert BEFORE INSERT ON vals BEGIN SELECT RAISE(ABORT, 'refused'); END;"
      "CREATE TRIGGER refuse_update BEFORE UPDATE ON vals BEGIN SELECT RAISE(ABORT, 'refused'); END;";
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

std::vector<CAppRule> StoredRules() {
  std::vector<CAppRule> rules;
  int keys = 0;
  ReadAppRules(&rules, &keys);
  std::erase_if(rules, [](const CAppRule& r) { return r.filename.empty(); });
  return rules;
}

std::vector<CZone> StoredZones() {
  std::vector<CZone> zones;
  ReadZones(&zones);
  return zones;
}

// The thread whose wait for a lock NoteLockWait reports.
struct LockWait {
  const platform::NamedCriticalSection* lock = nullptr;
  std::thread::id thread;
  std::promise<void> waiting;
  bool seen = false;
};
LockWait* g_lock_wait = nullptr;

void NoteLockWait(const platform::NamedCriticalSection& lock) {
  LockWait* wait = g_lock_wait;
  if (wait == nullptr || &lock != wait->lock || std::this_thread::get_id() != wait->thread || wait->seen)
    return;
  wait->seen = true;
  wait->waiting.set_value();
}

// Runs `press_ok` on this thread while another thread holds `lock`. Once
// this thread has come to wait for the lock, the other one runs
// `meanwhile` (a store of its own) and lets the lock go. False when this
// thread never waited for the lock.
bool StoreMeanwhile(platform::NamedCriticalSection& lock, const std::function<void()>& meanwhile,
                    const std::function<void()>& press_ok) {
  LockWait wait;
  wait.lock = &lock;
  wait.thread = std::this_thread::get_id();
  std::future<void> waiting = wait.waiting.get_future();
  std::promise<void> held;
  std::thread other([&] {
    std::lock_guard guard(lock);
    held.set_value();
    waiting.wait();
    meanwhile();
  });
  held.get_future().wait();
  g_lock_wait = &wait;
  platform::NamedCriticalSection::SetWaitHookForTesting(&NoteLockWait);
  press_ok();
  platform::NamedCriticalSection::SetWaitHookForTesting(nullptr);
  g_lock_wait = nullptr;
  if (!wait.seen) wait.waiting.set_value();  // lets the other thread finish
  other.join();
  return wait.seen;
}

// A digest provider that also notes whether another thread could take the
// rule store's lock while the digests were asked.
bool g_rules_lock_free_at_digests = false;
void DigestsNotingTheLock(const std::string& program, const std::string& parent, Sha1Digest* a,
                          Sha1Digest* b) {
  FakeDigests(program, parent, a, b);
  g_rules_lock_free_at_digests = std::async(std::launch::async, [] {
                                   if (!AppRulesLock.TryEnter()) return false;
                                   AppRulesLock.Leave();
                                   return true;
                                 }).get();
}

class AdditionsTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    headless::SetFakePage(
        "GetApplicationName.html",
        {{"RLX_fnTBSetFilePath", "RLX_fnTBSetParFilePath", "RLX_fnwizGetAppHeaderText"}, {}});
    headless::SetFakePage("Zone.html", {{}, {}});
  }

  int OpenAppName(int mode, const std::function<void()>& inside) {
    app_name_.mode = mode;
    return RunModal(
        app_name_, [this] { return app_name_.page_bound(); }, inside);
  }
  ui::WebView* app_view() { return app_name_.browser().view(); }
  void Choose(const char* method, const std::string& path) {
    headless::QueueFileDialogAnswer(path);
    Call(app_view(), method);
  }

  int OpenZone(const std::function<void()>& inside) {
    return RunModal(
        zone_, [this] { return zone_.page_bound(); }, inside);
  }
  void SetAddresses(std::uint32_t start, std::uint32_t end) {
    zone_.start_control()->SetAddress(start);
    zone_.end_control()->SetAddress(end);
  }
  void ZoneOk(const std::string& name) { Call(zone_.browser().view(), "fnCfgZoneApplyok", {Str(name)}); }

  CDlgAppName app_name_;
  CDlgZone zone_;
};

// The stored record by mode and by the parent box: everything else is the
// same for both, every address, port, protocol and direction.
// The page loaded anew after its web process ended, an empty document,
// shows the mode's header and the programs chosen so far again.
TEST_F(AdditionsTest, APageLoadedAnewShowsTheProgramsChosen) {
  std::vector<headless::PageCall> fills;
  const int result = OpenAppName(CDlgAppName::kBanned, [&] {
    Choose("fnTBDispFileSelDlg", "C:\\App\\p.exe");
    Choose("fnTBDispParFileSelDlg", "C:\\Windows\\explorer.exe");
    const std::size_t before = headless::PageCalls(*app_view()).size();
    const std::string url = headless::Navigations(*app_view()).back();
    app_view()->Navigate(url);
    ui::PumpPendingMessages();
    const auto& calls = headless::PageCalls(*app_view());
    fills.assign(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end());
    Call(app_view(), "fnTBApplyCancel");
  });
  EXPECT_EQ(result, ui::kIdCancel);
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].function, "RLX_fnwizGetAppHeaderText");
  EXPECT_EQ(fills[0].args, (std::vector<std::string>{"0"}));
  EXPECT_EQ(fills[1].function, "RLX_fnTBSetFilePath");
  EXPECT_EQ(fills[1].args, (std::vector<std::string>{"C:\\App\\p.exe"}));
  EXPECT_EQ(fills[2].function, "RLX_fnTBSetParFilePath");
  EXPECT_EQ(fills[2].args, (std::vector<std::string>{"C:\\Windows\\explorer.exe"}));
}

TEST_F(AdditionsTest, OkStoresTheRecordOfTheModeAndTheParentBox) {
  struct Case {
    int mode;
    const char* box;
    const char* parent;  // stored parent
    std::uint8_t type;
    std::int32_t response;
  };
  const Case cases[] = {
      {CDlgAppName::kAllowed, " 1| ", "C:\\Windows\\explorer.exe", kRuleTrusted, kResponseAllow},
      {CDlgAppName::kAllowed, "0|", "-", kRuleTrusted, kResponseAllow},  // chosen, then unchecked
      {CDlgAppName::kBanned, "1|", "C:\\Windows\\explorer.exe", kRuleList, kResponseDeny},
      {CDlgAppName::kBanned, "0|", "-", kRuleList, kResponseDeny},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    const std::string program = "C:\\App\\p" + std::to_string(n++) + ".exe";
    const int result = OpenAppName(c.mode, [&] {
      EXPECT_EQ(app_name_.text(),
                c.mode == CDlgAppName::kAllowed ? "Allowed Application" : "Banned Application");
      EXPECT_EQ(LastCall(app_view(), "RLX_fnwizGetAppHeaderText"),
                (std::vector<std::string>{c.mode == CDlgAppName::kAllowed ? "1" : "0"}));
      Choose("fnTBDispFileSelDlg", program);
      Choose("fnTBDispParFileSelDlg", "C:\\Windows\\explorer.exe");
      EXPECT_EQ(LastCall(app_view(), "RLX_fnTBSetFilePath"), (std::vector<std::string>{program}));
      EXPECT_EQ(LastCall(app_view(), "RLX_fnTBSetParFilePath"),
                (std::vector<std::string>{"C:\\Windows\\explorer.exe"}));
      Call(app_view(), "fnTBApplyOk", {Str(c.box)});
    });
    ASSERT_EQ(result, ui::kIdOk);
    const std::vector<CAppRule> rules = StoredRules();
    ASSERT_FALSE(rules.empty());
    const CAppRule& r = rules.back();
    EXPECT_EQ(r.filename, program);
    EXPECT_EQ(r.parent_filename, c.parent);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.sha1[0], program.size());  // digests asked at OK
    if (c.type == kRuleList) {
      EXPECT_EQ(r.response, c.response);
      EXPECT_EQ(r.address.kind, kAddrRange);
      EXPECT_EQ(r.address.start, 0u);
      EXPECT_EQ(r.address.end, 0xFFFFFFFFu);
      EXPECT_EQ(r.ports.first, 0);
      EXPECT_EQ(r.ports.last, 65535);
      EXPECT_EQ(r.protocol.mask, 15);
      EXPECT_EQ(r.num_conn, -1);
      EXPECT_EQ(r.limited, 0);
      EXPECT_EQ(r.flags, 1);
    }
  }
  EXPECT_EQ(StoredRules().size(), 4u);
}

// Each showing starts afresh: the program chosen before is not kept, so OK
// is refused until one is chosen; the chooser starts at the last program.
TEST_F(AdditionsTest, SecondOpeningShowsNoProgramAndRefusesOk) {
  ASSERT_EQ(OpenAppName(CDlgAppName::kAllowed,
                        [&] {
                          Choose("fnTBDispFileSelDlg", "C:\\App\\first.exe");
                          Call(app_view(), "fnTBApplyOk", {Str("0|")});
                        }),
            ui::kIdOk);
  const int result = OpenAppName(CDlgAppName::kAllowed, [&] {
    EXPECT_TRUE(app_name_.record().filename.empty());
    EXPECT_TRUE(LastCall(app_view(), "RLX_fnTBSetFilePath").empty());
    Call(app_view(), "fnTBApplyOk", {Str("0|")});
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0].text, "Please enter a valid application name.");
    EXPECT_TRUE(app_name_.exists());
    Call(app_view(), "fnTBApplyOk", {Str("no bar")});  // no program: the same message again
    headless::QueueFileDialogAnswer(std::nullopt);
    Call(app_view(), "fnTBDispFileSelDlg");
    ASSERT_FALSE(headless::FileDialogs().empty());
    EXPECT_EQ(headless::FileDialogs().back().initial_file, "C:\\App\\first.exe");
    Call(app_view(), "fnTBApplyCancel");
  });
  EXPECT_EQ(result, ui::kIdCancel);
  EXPECT_EQ(StoredRules().size(), 1u);
}

// A ban replaces the program's trusted, recorded, till-time and count
// entries of the same parent; the store would otherwise keep those and
// drop the new deny rule. Other programs and other parents stay.
TEST_F(AdditionsTest, BanReplacesTheProgramsAllowingEntries) {
  struct Case {
    const char* what;
    std::uint8_t stored_type;
    const char* stored_parent;
    const char* ban_box;  // the ban's parent box
    bool stored_kept;
  };
  const Case cases[] = {
      {"trusted, any parent", kRuleTrusted, "-", "0|", false},
      {"recorded", kRuleRecord, "-", "0|", false},
      {"till-time", kRuleUntil, "-", "0|", false},
      {"count", kRuleTimes, "-", "0|", false},
      {"trusted with a parent, ban for any", kRuleTrusted, "C:\\Windows\\explorer.exe", "0|", false},
      {"trusted with another parent", kRuleTrusted, "C:\\Other\\shell.exe", "1|", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CAppRule stored;
    stored.type = c.stored_type;
    stored.filename = "C:\\App\\mail.exe";
    stored.parent_filename = c.stored_parent;
    stored.till_time = c.stored_type == kRuleUntil ? 30000000 : 0;
    stored.num_times = c.stored_type == kRuleTimes ? 3 : 0;
    CAppRule other = stored;
    other.filename = "C:\\App\\other.exe";
    std::vector<CAppRule> list{stored, other};
    ASSERT_TRUE(WriteAppRules(list, 0));

    ASSERT_EQ(OpenAppName(CDlgAppName::kBanned,
                          [&] {
                            Choose("fnTBDispFileSelDlg", "C:\\App\\mail.exe");
                            Choose("fnTBDispParFileSelDlg", "C:\\Windows\\explorer.exe");
                            Call(app_view(), "fnTBApplyOk", {Str(c.ban_box)});
                          }),
              ui::kIdOk);
    const std::vector<CAppRule> rules = StoredRules();
    int deny = 0, allowing = 0, others = 0;
    for (const CAppRule& r : rules) {
      if (r.filename == "C:\\App\\other.exe") {
        ++others;
      } else if (r.type == kRuleList && r.response == kResponseDeny) {
        ++deny;
      } else {
        ++allowing;
      }
    }
    EXPECT_EQ(deny, 1);
    EXPECT_EQ(allowing, c.stored_kept ? 1 : 0);
    EXPECT_EQ(others, 1);
    std::vector<CAppRule> none;
    int keys = 0;
    ReadAppRules(&none, &keys);
    ASSERT_TRUE(WriteAppRules(std::span<CAppRule>(), keys));  // empty for the next case
  }
}

// A store that writes nothing is reported and both dialogs stay open, so
// the user knows that nothing was added.
TEST_F(AdditionsTest, StoreThatRefusesWritesKeepsTheDialogsOpen) {
  RefuseRegistryWrites();
  const int program = OpenAppName(CDlgAppName::kBanned, [&] {
    Choose("fnTBDispFileSelDlg", "C:\\App\\mail.exe");
    Call(app_view(), "fnTBApplyOk", {Str("0|")});
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_NE(headless::MessageBoxes()[0].text.find("could not be stored"), std::string::npos);
    EXPECT_TRUE(app_name_.exists());
    Call(app_view(), "fnTBApplyCancel");
  });
  EXPECT_EQ(program, ui::kIdCancel);
  const int zone = OpenZone([&] {
    SetAddresses(Ip(10, 0, 0, 1), Ip(10, 0, 0, 9));
    ZoneOk("office");
    ASSERT_EQ(headless::MessageBoxes().size(), 2u);
    EXPECT_NE(headless::MessageBoxes()[1].text.find("could not be stored"), std::string::npos);
    EXPECT_TRUE(zone_.exists());
    Call(zone_.browser().view(), "fnCfgZoneCancel");
  });
  EXPECT_EQ(zone, ui::kIdCancel);
  EXPECT_TRUE(StoredRules().empty());
  EXPECT_TRUE(StoredZones().empty());
}

// Each dialog's store is one read-modify-write under the store's lock: a
// rule or zone that another thread stores while the dialog waits for the
// lock is read by the dialog and kept.
TEST_F(AdditionsTest, RecordsStoredWhileTheDialogWaitsForTheLockAreKept) {
  CAppRule meanwhile_rule;
  meanwhile_rule.type = kRuleTrusted;
  meanwhile_rule.filename = "C:\\App\\other.exe";
  ASSERT_EQ(
      OpenAppName(CDlgAppName::kBanned,
                  [&] {
                    Choose("fnTBDispFileSelDlg", "C:\\App\\mail.exe");
                    EXPECT_TRUE(StoreMeanwhile(
                        AppRulesLock,
                        [&] { ASSERT_TRUE(AppendAppRules(std::span<const CAppRule>(&meanwhile_rule, 1))); },
                        [&] { Call(app_view(), "fnTBApplyOk", {Str("0|")}); }));
                  }),
      ui::kIdOk);
  std::vector<std::string> programs;
  for (const CAppRule& rule : StoredRules()) programs.push_back(rule.filename);
  EXPECT_EQ(programs, (std::vector<std::string>{"C:\\App\\other.exe", "C:\\App\\mail.exe"}));

  ASSERT_EQ(OpenZone([&] {
              SetAddresses(Ip(10, 0, 0, 1), Ip(10, 0, 0, 9));
              EXPECT_TRUE(StoreMeanwhile(
                  ZonesLock,
                  [] {
                    std::vector<CZone> zones;
                    ReadZones(&zones);
                    const int old_count = static_cast<int>(zones.size());
                    zones.push_back(CZone{"lab", Ip(10, 1, 0, 0), Ip(10, 1, 0, 9)});
                    ASSERT_TRUE(WriteZones(zones, old_count));
                  },
                  [&] { ZoneOk("office"); }));
            }),
            ui::kIdOk);
  std::vector<std::string> names;
  for (const CZone& zone : StoredZones()) names.push_back(zone.name);
  EXPECT_EQ(names, (std::vector<std::string>{"lab", "office"}));
}

// The digests are asked while no thread holds the rule store's lock, so a
// slow answer keeps no other writer waiting.
TEST_F(AdditionsTest, DigestsAreAskedWithoutTheStoresLock) {
  g_rules_lock_free_at_digests = false;
  SetFileDigestProvider(&DigestsNotingTheLock);
  ASSERT_EQ(OpenAppName(CDlgAppName::kAllowed,
                        [&] {
                          Choose("fnTBDispFileSelDlg", "C:\\App\\mail.exe");
                          Call(app_view(), "fnTBApplyOk", {Str("0|")});
                        }),
            ui::kIdOk);
  SetFileDigestProvider(&FakeDigests);
  EXPECT_TRUE(g_rules_lock_free_at_digests);
  ASSERT_EQ(StoredRules().size(), 1u);
  EXPECT_NE(StoredRules()[0].sha1[0], 0);
}

// The zone's OK: the name trimmed, an empty name refused with a message,
// an end below the start refused without one, one address accepted.
TEST_F(AdditionsTest, ZoneOkChecksNameAndRange) {
  struct Case {
    const char* name;
    std::uint32_t start, end;
    const char* stored;  // the stored name, or null
    bool message;
  };
  const Case cases[] = {
      {"  office\t ", Ip(10, 0, 0, 1), Ip(10, 0, 0, 9), "office", false},
      {"   ", Ip(10, 0, 0, 1), Ip(10, 0, 0, 9), nullptr, true},
      {"", Ip(10, 0, 0, 1), Ip(10, 0, 0, 9), nullptr, true},
      {"down", Ip(10, 0, 0, 10), Ip(10, 0, 0, 1), nullptr, false},
      {"wide", Ip(9, 255, 255, 255), Ip(10, 0, 0, 0), "wide", false},  // unsigned order
      {"single", Ip(192, 168, 1, 7), Ip(192, 168, 1, 7), "single", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t zones_before = StoredZones().size();
    const std::size_t boxes = headless::MessageBoxes().size();
    const int result = OpenZone([&] {
      SetAddresses(c.start, c.end);
      ZoneOk(c.name);
      // A refused zone leaves the dialog open; OK has ended it otherwise.
      if (c.stored == nullptr) Call(zone_.browser().view(), "fnCfgZoneCancel");
    });
    EXPECT_EQ(result, c.stored ? ui::kIdOk : ui::kIdCancel);
    EXPECT_EQ(headless::MessageBoxes().size(), boxes + (c.message ? 1 : 0));
    const std::vector<CZone> zones = StoredZones();
    ASSERT_EQ(zones.size(), zones_before + (c.stored ? 1 : 0));
    if (c.stored) {
      EXPECT_EQ(zones.back().name, c.stored);
      EXPECT_EQ(zones.back().start, c.start);
      EXPECT_EQ(zones.back().end, c.end);
    }
  }
}

// The main window's instance is shown again without being reset: the
// second zone opens with the first one's addresses, and both are stored.
TEST_F(AdditionsTest, SecondZoneOpensWithTheFirstZonesAddresses) {
  ASSERT_EQ(OpenZone([&] {
              SetAddresses(Ip(10, 1, 0, 0), Ip(10, 1, 255, 255));
              ZoneOk("lab");
            }),
            ui::kIdOk);
  ASSERT_EQ(OpenZone([&] {
              std::uint32_t start = 0, end = 0;
              zone_.start_control()->GetAddress(&start);
              zone_.end_control()->GetAddress(&end);
              EXPECT_EQ(start, Ip(10, 1, 0, 0));
              EXPECT_EQ(end, Ip(10, 1, 255, 255));
              zone_.end_control()->UserSetField(2, "7");
              ZoneOk("lab annex");
            }),
            ui::kIdOk);
  const std::vector<CZone> zones = StoredZones();
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[0].name, "lab");
  EXPECT_EQ(zones[1].name, "lab annex");
  EXPECT_EQ(zones[1].end, Ip(10, 1, 7, 255));
}

// The dialog's own OK button follows the fields: a name, and an end not
// below the start.
TEST_F(AdditionsTest, ZoneOkButtonFollowsTheFields) {
  const int result = OpenZone([&] {
    EXPECT_FALSE(zone_.ok_enabled());  // no name
    auto* name = zone_.Item<ui::Edit>(CDlgZone::IDC_NAME);
    ASSERT_NE(name, nullptr);
    name->UserSetText("office");
    EXPECT_TRUE(zone_.ok_enabled());  // 0.0.0.0 to 0.0.0.0
    zone_.start_control()->UserSetField(3, "5");
    EXPECT_FALSE(zone_.ok_enabled());  // 0.0.0.5 to 0.0.0.0
    zone_.end_control()->UserSetField(3, "5");
    EXPECT_TRUE(zone_.ok_enabled());
    Call(zone_.browser().view(), "fnCfgZoneCancel");
  });
  EXPECT_EQ(result, ui::kIdCancel);
}

}  // namespace
}  // namespace rlx_test
