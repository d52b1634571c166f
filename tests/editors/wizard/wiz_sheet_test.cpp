// The wizard framework alone: a sheet with recording pages (no web views),
// its navigation at the ends of the steps and with a refusing page, Finish
// and Cancel asking the first entry, repeated page ids, re-activation, the
// placeholder's fitting, the factory's unknown ids and the operations no
// flow uses.
#include <gtest/gtest.h>

#include "editors/wizard/wiz_sheet.h"
#include "platform/ui/control.h"
#include "platform/ui/message_queue.h"
#include "tests/support/ui_fixture.h"

namespace {

namespace ui = platform::ui;

// What the pages were told, in order: "<id>:set", "<id>:kill", ...
std::vector<std::string> g_events;

class RecordingPage : public CWizPage {
 public:
  explicit RecordingPage(int id) : CWizPage(Template(id)), id_(id) {}
  void OnSetActive() override { Log("set"); }
  void OnKillActive() override { Log("kill"); }
  void OnPageCreated() override { Log("created"); }
  void OnPageRemoved() override { Log("removed"); }
  void OnWizardCommand(std::int32_t code, const CStringArray* args) override {
    Log("cmd" + std::to_string(code) + (args && !args->empty() ? "=" + args->front() : ""));
  }
  BOOL OnWizardNext() override { return allow_next; }
  BOOL OnWizardBack() override { return allow_back; }
  BOOL OnWizardFinish() override { return allow_finish; }
  BOOL OnQueryCancel() override { return allow_cancel; }
  bool face_painted() const override { return painted; }

  bool painted = true;
  BOOL allow_next = TRUE, allow_back = TRUE, allow_finish = TRUE, allow_cancel = TRUE;

 private:
  static ui::DialogTemplate Template(int id) {
    ui::DialogTemplate t;
    t.id = id;
    t.cx = 100;
    t.cy = 100;
    t.caption = false;
    return t;
  }
  void Log(const std::string& what) { g_events.push_back(std::to_string(id_) + ":" + what); }
  int id_;
};

class TestSheet : public CWizSheet {
 public:
  TestSheet() : CWizSheet(kPlaceholder, Template()) {}
  static constexpr int kPlaceholder = 1245;
  using CWizSheet::steps_;
  using CWizSheet::current_step_;
  std::vector<std::string> changes;
  ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.title = "sheet";
    t.cx = 394;
    t.cy = 262;
    t.controls = {{ui::ControlKind::kStatic, kPlaceholder, "", 7, 7, 380, 217, ui::kStyleHidden}};
    return t;
  }
  RecordingPage* Page(int index) {
    auto it = entries().begin();
    std::advance(it, index);
    return static_cast<RecordingPage*>(it->page.get());
  }

 protected:
  std::unique_ptr<CWizPage> CreatePage(std::int32_t id) override {
    if (id == 148) return nullptr;  // a page no maker knows
    return std::make_unique<RecordingPage>(id);
  }
  void OnPageChanged(std::int32_t id, BOOL active) override {
    changes.push_back(std::to_string(id) + (active ? "+" : "-"));
  }
};

class WizSheetTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_events.clear();
    ASSERT_TRUE(sheet_.Create(nullptr));
  }
  void TearDown() override {
    sheet_.DestroyWindow();
    sheet_.DestroyPages();
    UiTest::TearDown();
  }
  void AddSteps(std::initializer_list<int> ids) {
    for (int id : ids) {
      sheet_.steps_.push_back({id, "step " + std::to_string(id)});
      sheet_.AddPage(id);
    }
  }
  TestSheet sheet_;
};

TEST_F(WizSheetTest, NextAndBackStopAtTheEndsAndAtARefusingPage) {
  AddSteps({135, 136, 137});
  struct Case {
    int from;
    bool next;
    BOOL page_allows;
    BOOL answer;
    int step_after;
  };
  const Case cases[] = {
      {0, true, TRUE, TRUE, 1},  {2, true, TRUE, FALSE, 2},  {1, true, FALSE, FALSE, 1},
      {0, false, TRUE, FALSE, 0}, {2, false, TRUE, TRUE, 1}, {1, false, FALSE, FALSE, 1},
  };
  for (const Case& c : cases) {
    sheet_.current_step_ = c.from;
    const int id = sheet_.steps_[static_cast<std::size_t>(c.from)].page_id;
    sheet_.SetActivePage(id);
    RecordingPage* page = static_cast<RecordingPage*>(sheet_.FindPage(id));
    page->allow_next = page->allow_back = c.page_allows;
    EXPECT_EQ(c.next ? sheet_.Next() : sheet_.Back(), c.answer) << c.from << c.next;
    EXPECT_EQ(sheet_.current_step(), c.step_after) << c.from << c.next;
    page->allow_next = page->allow_back = TRUE;
  }
  // A current page id without an entry does not block Next.
  sheet_.current_step_ = 0;
  sheet_.SetActivePage(999);
  EXPECT_TRUE(sheet_.Next());
}

TEST_F(WizSheetTest, FinishAndCancelAskThePageOfTheFirstEntry) {
  AddSteps({135, 136});
  sheet_.SetActivePage(136);  // the shown page is not asked
  sheet_.Page(1)->allow_finish = FALSE;
  sheet_.Page(1)->allow_cancel = FALSE;
  sheet_.Page(0)->allow_finish = FALSE;
  sheet_.Page(0)->allow_cancel = FALSE;
  EXPECT_FALSE(sheet_.Finish());
  EXPECT_FALSE(sheet_.Cancel());
  sheet_.Page(0)->allow_finish = TRUE;
  EXPECT_TRUE(sheet_.Finish());
  sheet_.Page(0)->allow_cancel = TRUE;
  EXPECT_TRUE(sheet_.Cancel());
}

TEST_F(WizSheetTest, RepeatedIdsShowTheFirstEntryAndEveryEntryHearsCommands) {
  AddSteps({134, 140, 134});
  ASSERT_EQ(sheet_.entries().size(), 3u);
  EXPECT_NE(sheet_.Page(0), sheet_.Page(2));
  g_events.clear();
  sheet_.SetActivePage(134);
  sheet_.SetActivePage(140);
  sheet_.SetActivePage(134);  // the third step
  EXPECT_TRUE(sheet_.Page(0)->visible());
  EXPECT_FALSE(sheet_.Page(2)->visible());
  EXPECT_EQ(g_events, (std::vector<std::string>{"134:set", "134:kill", "140:set", "140:kill", "134:set"}));
  EXPECT_EQ(sheet_.FindPage(134), sheet_.Page(0));
  EXPECT_EQ(sheet_.FindPageAfter(140), sheet_.Page(2));
  EXPECT_EQ(sheet_.FindPageAfter(134), sheet_.Page(1));
  EXPECT_EQ(sheet_.FindPageAfter(999), nullptr);
  g_events.clear();
  CStringArray args{"2"};
  sheet_.BroadcastCommand(2, &args);
  EXPECT_EQ(g_events, (std::vector<std::string>{"134:cmd2=2", "140:cmd2=2", "134:cmd2=2"}));
}

TEST_F(WizSheetTest, ActivatingTheShownPageHidesItFirst) {
  AddSteps({135});
  sheet_.SetActivePage(135);
  g_events.clear();
  sheet_.changes.clear();
  sheet_.SetActivePage(135);
  EXPECT_EQ(g_events, (std::vector<std::string>{"135:kill", "135:set"}));
  EXPECT_EQ(sheet_.changes, (std::vector<std::string>{"135-", "135+"}));
  // An id without an entry only hides the shown page.
  sheet_.SetActivePage(777);
  EXPECT_EQ(sheet_.ActiveEntry(), nullptr);
  EXPECT_EQ(sheet_.current_page_id(), 777);
}

// A page shown before its face is painted is transparent, and the page it
// replaces stays on the screen under it until the new one says it is
// painted: no empty band between the two. A face that never paints is shown
// after kPageRevealMs; a further change ends a waiting one first.
TEST_F(WizSheetTest, ThePageLeftStaysOnTheScreenUntilTheNextPageIsPainted) {
  AddSteps({135, 136, 137});
  RecordingPage* first = sheet_.Page(0);
  RecordingPage* second = sheet_.Page(1);
  RecordingPage* third = sheet_.Page(2);
  sheet_.SetActivePage(135);
  second->painted = false;
  g_events.clear();
  sheet_.SetActivePage(136);
  EXPECT_EQ(g_events, (std::vector<std::string>{"135:kill", "136:set"}));
  EXPECT_EQ(sheet_.ActiveEntry()->page.get(), second);
  EXPECT_TRUE(first->visible());
  EXPECT_TRUE(second->visible());
  EXPECT_EQ(ui::headless::WindowOpacity(*second), 0);
  second->painted = true;
  sheet_.PagePainted(*second);
  EXPECT_FALSE(first->visible());
  EXPECT_EQ(ui::headless::WindowOpacity(*second), 255);
  EXPECT_EQ(sheet_.leaving_page(), nullptr);

  // Never painted: shown as it is once the time is up.
  third->painted = false;
  sheet_.SetActivePage(137);
  EXPECT_TRUE(second->visible());
  clock_.Advance(CWizSheet::kPageRevealMs - 1);
  ui::PumpPendingMessages();
  EXPECT_TRUE(second->visible());
  clock_.Advance(1);
  ui::PumpPendingMessages();
  EXPECT_FALSE(second->visible());
  EXPECT_EQ(ui::headless::WindowOpacity(*third), 255);

  // Back to a painted page while another waits: the waiting change ends.
  first->painted = false;
  sheet_.SetActivePage(135);
  EXPECT_TRUE(third->visible());
  sheet_.SetActivePage(136);
  EXPECT_FALSE(first->visible());
  EXPECT_FALSE(third->visible());
  EXPECT_TRUE(second->visible());
  EXPECT_EQ(ui::headless::WindowOpacity(*first), 255);
  EXPECT_EQ(sheet_.leaving_page(), nullptr);
}

TEST_F(WizSheetTest, ThePlaceholderIsFittedOncePerWindow) {
  const ui::Rect client = sheet_.rect();
  sheet_.AddPage(135);
  ui::Control* placeholder = sheet_.GetDlgItem(TestSheet::kPlaceholder);
  const ui::Rect fitted{0, 0, client.width(), client.height() - 50};
  EXPECT_EQ(placeholder->rect(), fitted);
  EXPECT_EQ(sheet_.Page(0)->rect(), fitted);
  placeholder->Move({10, 10, 100, 100});  // a later page takes the rectangle as it is
  sheet_.AddPage(136);
  EXPECT_EQ(sheet_.Page(1)->rect(), (ui::Rect{10, 10, 100, 100}));
  // A new window of the same sheet fits its new placeholder again.
  sheet_.DestroyWindow();
  sheet_.DestroyPages();
  sheet_.ResetSteps();
  ASSERT_TRUE(sheet_.Create(nullptr));
  sheet_.AddPage(135);
  EXPECT_EQ(sheet_.GetDlgItem(TestSheet::kPlaceholder)->rect(), fitted);
}

TEST_F(WizSheetTest, AnUnknownIdAddsNoEntry) {
  EXPECT_EQ(sheet_.AddPage(148), nullptr);
  EXPECT_TRUE(sheet_.entries().empty());
  WizardPageEntry* entry = sheet_.AddPage(135, 1, 2, 3);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->created, 1);
  EXPECT_EQ(entry->user3, 3);
  EXPECT_EQ(entry->sheet, &sheet_);
}

TEST_F(WizSheetTest, TheOperationsNoFlowUses) {
  AddSteps({135, 136, 137});
  EXPECT_EQ(sheet_.EntryAfterActive(), sheet_.FirstEntry());  // none active
  sheet_.ActivateFirstPage();
  EXPECT_EQ(sheet_.ActiveEntry()->page_id, 135);
  sheet_.ActivateNextPage();
  EXPECT_EQ(sheet_.ActiveEntry()->page_id, 136);
  sheet_.ActivateLastPage();
  EXPECT_EQ(sheet_.ActiveEntry()->page_id, 137);
  sheet_.ActivateNextPage();  // wraps
  EXPECT_EQ(sheet_.ActiveEntry()->page_id, 135);
  sheet_.ActiveEntry()->Hide();
  EXPECT_EQ(sheet_.ActiveEntry(), nullptr);
  sheet_.EntryWithId(136)->Activate();
  EXPECT_EQ(sheet_.ActiveEntry()->page_id, 136);
  sheet_.HideEntry(sheet_.EntryWithId(136));
  EXPECT_EQ(sheet_.ActiveEntry(), nullptr);
  sheet_.ShowEntry(sheet_.EntryWithId(137));
  EXPECT_EQ(sheet_.ActiveEntry()->page_id, 137);
  g_events.clear();
  sheet_.RemoveEntry(sheet_.EntryWithId(137));
  EXPECT_EQ(g_events, (std::vector<std::string>{"137:kill", "137:removed"}));
  EXPECT_EQ(sheet_.entries().size(), 2u);
  EXPECT_EQ(sheet_.FindPage(137), nullptr);
  // The window's end removes the page windows; the objects stay until
  // DestroyPages.
  g_events.clear();
  sheet_.DestroyWindow();
  EXPECT_EQ(g_events, (std::vector<std::string>{"135:kill", "135:removed", "136:kill", "136:removed"}));
  EXPECT_EQ(sheet_.entries().size(), 2u);
  EXPECT_EQ(sheet_.entries().front().created, 0);
}

TEST(WizardPageRegistryTest, MakesOnlyRegisteredIds) {
  WizardPageRegistry registry;
  int made = 0;
  registry.Register(135, [&](CWizSheet&) {
    ++made;
    return std::make_unique<RecordingPage>(135);
  });
  EXPECT_TRUE(registry.Knows(135));
  EXPECT_FALSE(registry.Knows(136));
  TestSheet sheet;
  EXPECT_NE(registry.Make(135, sheet), nullptr);
  EXPECT_EQ(registry.Make(136, sheet), nullptr);
  EXPECT_EQ(made, 1);
}

}  // namespace
