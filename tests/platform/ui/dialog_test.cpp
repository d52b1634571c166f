/*
 * Exercises dialogs on the headless backend: unit conversion, icons, modal and modeless lifetimes,
 * timers and key routing. Most tests set hooks on a ScriptedDialog, open its window with DoModal
 * or Create, feed it messages or keys, and then read its counters. Posted work waits for a loop:
 * DoModal runs its own, while the modeless test calls PumpPendingMessages. Tests that open a
 * window with Create also destroy it before they end.
 */
#include <vector>

#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/key_state.h"
#include "platform/ui/timers.h"
#include "tests/support/ui_fixture.h"

namespace platform::ui {
namespace {

using DialogTest = rlx_test::UiTest;

DialogTemplate SmallTemplate() {
  DialogTemplate t;
  t.id = 219;
  t.title = "About";
  t.cx = 353;
  t.cy = 150;
  t.controls = {{ControlKind::kEdit, 1001, "", 10, 10, 60, 12, kStyleNumber},
                {ControlKind::kButton, kIdOk, "OK", 10, 30, 50, 14, 0}};
  return t;
}

// A dialog whose initialisation runs a scripted step.
class ScriptedDialog : public Dialog {
 public:
  ScriptedDialog() : Dialog(SmallTemplate()) {}
  std::function<void(ScriptedDialog&)> on_init;
  std::function<bool(int)> key_hook;
  std::vector<std::uintptr_t> timers;
  int ok_calls = 0;
  int cancel_calls = 0;

 protected:
  bool OnInitDialog() override {
    // The base initialisation runs before the script, so a hook can already read the controls'
    // rectangles and post messages to the window.
    Dialog::OnInitDialog();
    if (on_init) on_init(*this);
    return true;
  }
  void OnOK() override {
    // Counting comes on top of the base handling, which still has to run: it ends a modal run and
    // hides a modeless dialog on cancel.
    ++ok_calls;
    Dialog::OnOK();
  }
  void OnCancel() override {
    ++cancel_calls;
    Dialog::OnCancel();
  }
  void OnTimer(std::uintptr_t id) override { timers.push_back(id); }
  // With no hook set this returns false, so the key goes on to the dialog's usual handling.
  bool PreTranslateKey(int vk) override { return key_hook && key_hook(vk); }
};

TEST(DialogUnitsTest, ConvertsWithMulDivRounding) {
  struct Case {
    Rect units;
    Size base;
    Rect pixels;
  };
  // Horizontal units scale by base width / 4 and vertical ones by base height / 8. Each edge is
  // rounded by itself, not the size: in the second case 81 and 125 give 131.625 and 203.125, so
  // 132 and 203, a height of 71, though 44 units alone would give 71.5 and round to 72.
  const Case cases[] = {
      {{0, 0, 353, 150}, {6, 13}, {0, 0, 530, 244}},  // 353*6/4 = 529.5 rounds up
      {{49, 81, 119, 125}, {6, 13}, {74, 132, 179, 203}},
      {{0, 0, 4, 8}, {7, 16}, {0, 0, 7, 16}},
      {{-4, -8, 0, 0}, {6, 13}, {-6, -13, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(DialogUnitsToPixels(c.units, c.base), c.pixels);
}

// The desktop shows a window's own icon, else the program's default one,
// whether either was set before or after the window was made.
TEST_F(DialogTest, TheDesktopShowsAWindowsOwnIconElseTheProgramsDefault) {
  ScriptedDialog own;
  own.SetIcon("res:icons/own.png");
  ASSERT_TRUE(own.Create());
  ScriptedDialog plain;
  ASSERT_TRUE(plain.Create());
  EXPECT_EQ(headless::WindowIcon(own), "res:icons/own.png");
  EXPECT_EQ(headless::WindowIcon(plain), "");
  SetDefaultWindowIcon("res:icons/main.png");
  EXPECT_EQ(headless::WindowIcon(own), "res:icons/own.png");
  EXPECT_EQ(headless::WindowIcon(plain), "res:icons/main.png");
  plain.SetIcon("res:icons/other.png");
  EXPECT_EQ(headless::WindowIcon(plain), "res:icons/other.png");
  plain.SetIcon("");
  EXPECT_EQ(headless::WindowIcon(plain), "res:icons/main.png");
  SetDefaultWindowIcon("");
  own.DestroyWindow();
  plain.DestroyWindow();
}

TEST_F(DialogTest, ModalRunEndsAsCancelledOnPostedClose) {
  ScriptedDialog dialog;
  Hwnd seen = kNoWindow;
  dialog.on_init = [&](ScriptedDialog& d) {
    // The handle is kept outside the dialog because the window is gone once DoModal returns, and
    // IsWindow needs the old value.
    seen = d.hwnd();
    EXPECT_TRUE(d.in_modal_run());
    EXPECT_EQ(d.rect(), (Rect{0, 0, 530, 244}));
    // The edit's units 10, 10, 60, 12 with a 6 x 13 base: left 15, top 16.25 to 16, right 70 * 6 /
    // 4 = 105, bottom 22 * 13 / 8 = 35.75 to 36.
    EXPECT_EQ(d.GetDlgItem(1001)->rect(), (Rect{15, 16, 105, 36}));
    // The message is only queued here; the modal loop takes it up after initialisation and routes
    // it through OnCancel.
    PostMessage(d.hwnd(), kWmClose);
  };
  EXPECT_EQ(dialog.DoModal(), kIdCancel);
  EXPECT_EQ(dialog.cancel_calls, 1);
  EXPECT_FALSE(dialog.exists());
  EXPECT_FALSE(IsWindow(seen));
  // The same object runs again with a new window.
  Hwnd second = kNoWindow;
  dialog.on_init = [&](ScriptedDialog& d) {
    second = d.hwnd();
    // The command carries the button's id and a click code, as a press of OK would, so the run
    // ends with kIdOk.
    PostMessage(d.hwnd(), kWmCommand, MakeWParam(kIdOk, kBnClicked));
  };
  EXPECT_EQ(dialog.DoModal(), kIdOk);
  EXPECT_NE(second, seen);
}

TEST_F(DialogTest, ModalRunUnwindsOnQuitAndLeavesTheQuitPending) {
  ScriptedDialog outer;
  ScriptedDialog inner;
  int inner_result = 0;
  outer.on_init = [&](ScriptedDialog& d) {
    // Posting the call lets outer finish initialising first, so inner's loop runs nested inside
    // outer's loop.
    PostTask(d.hwnd(), [&] { inner_result = inner.DoModal(&outer); });
  };
  inner.on_init = [&](ScriptedDialog&) { PostQuitMessage(3); };
  EXPECT_EQ(outer.DoModal(), kIdCancel);
  EXPECT_EQ(inner_result, kIdCancel);
  // Neither modal loop may swallow the quit: both return as cancelled, and the main loop must
  // still find it and return its code, 3.
  EXPECT_TRUE(QuitRequested());
  EXPECT_EQ(RunMessageLoop(), 3);
}

TEST_F(DialogTest, ModalRunFailsWhenTheDialogAlreadyHasAWindow) {
  ScriptedDialog dialog;
  ASSERT_TRUE(dialog.Create());
  // The result -1 is distinct from any button id. The refused run leaves the first window alone,
  // which is why the second Create fails too.
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_FALSE(dialog.Create());
  dialog.DestroyWindow();
}

TEST_F(DialogTest, ModelessDialogRecreatesAndKeepsTimers) {
  ScriptedDialog dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_FALSE(dialog.visible());  // the template is not visible
  SetTimer(dialog.hwnd(), 100, 1000);
  // The test clock moves exactly one interval, so one tick falls due, and it is delivered only by
  // the pump below.
  clock_.Advance(1000);
  PumpPendingMessages();
  EXPECT_EQ(dialog.timers, (std::vector<std::uintptr_t>{100}));
  // Cancel on a modeless dialog hides it; it keeps running.
  dialog.Show(true);
  PostMessage(dialog.hwnd(), kWmClose);
  PumpPendingMessages();
  EXPECT_TRUE(dialog.exists());
  EXPECT_FALSE(dialog.visible());

  dialog.DestroyWindow();
  // Controls go with the window and are built again by the next Create, so a pointer from
  // GetDlgItem must not be kept across the two.
  EXPECT_EQ(dialog.GetDlgItem(1001), nullptr);
  ASSERT_TRUE(dialog.Create());
  EXPECT_NE(dialog.GetDlgItem(1001), nullptr);
  dialog.DestroyWindow();
}

TEST_F(DialogTest, KeyHookSeesKeysFirstAndDialogKeysFollow) {
  ScriptedDialog dialog;
  ASSERT_TRUE(dialog.Create());
  std::vector<int> hooked;
  bool f1_held_in_hook = false;
  dialog.key_hook = [&](int vk) {
    hooked.push_back(vk);
    // The key state has to be read during the press, since the key counts as released once
    // PressKey returns.
    if (vk == kVkF1) f1_held_in_hook = IsKeyDown(kVkF1);
    return vk == 'Q';  // the hook consumes Q
  };
  EXPECT_TRUE(headless::PressKey(dialog, 'Q', false));
  // PressKey returns whether the key was consumed; neither the hook nor the dialog takes F1.
  EXPECT_FALSE(headless::PressKey(dialog, kVkF1, false));
  EXPECT_TRUE(f1_held_in_hook);
  EXPECT_FALSE(IsKeyDown(kVkF1));  // released after the press

  // In a classic dialog Esc cancels and Enter is OK.
  EXPECT_TRUE(headless::PressKey(dialog, kVkEscape, false));
  EXPECT_EQ(dialog.cancel_calls, 1);
  EXPECT_TRUE(headless::PressKey(dialog, kVkReturn, false));
  EXPECT_EQ(dialog.ok_calls, 1);

  // With a page in focus the page filter eats F5 and Ctrl+O/P/N/F and lets
  // the rest through; Esc is kept from the page and cancels the dialog, as
  // in a classic one, so an HTML dialog closes by Esc too.
  struct Case {
    int vk;
    int held;
    bool eaten;
  };
  const Case cases[] = {{kVkEscape, 0, true},     {kVkF5, 0, true},         {'O', kVkControl, true},
                        {'P', kVkControl, true},  {'N', kVkControl, true},  {'F', kVkControl, true},
                        {'C', kVkControl, false}, {'V', kVkControl, false}, {'F', 0, false},
                        {kVkTab, 0, false},       {kVkReturn, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(headless::PressKey(dialog, c.vk, true, c.held), c.eaten) << c.vk;
  }
  // One cancel came from the classic press and one from the page case. Enter with a page in focus
  // goes to the page, so ok_calls stays at 1.
  EXPECT_EQ(dialog.cancel_calls, 2);
  EXPECT_EQ(dialog.ok_calls, 1);
  // The hook sees even the keys that the page filter eats: 4 single presses and 11 cases make 15.
  EXPECT_EQ(hooked.size(), 4u + std::size(cases));
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace platform::ui
