// The application-rule editor with a fake page: binding at the first
// DocumentComplete, the initial values, OK with its checks, the file
// choosers, the builders run from the page, and PumpMessages.
#include "editors/rules/dlg_app_rule.h"

#include <sstream>

#include "editors/rules/pump_messages.h"
#include "tests/editors/editor_fixture.h"

namespace rlx_test {
namespace {

using headless::Str;

class AppRuleEditorTest : public EditorTest {
 protected:
  // An editor opened on `rule`; `inside` runs once its page is bound.
  int Open(const CAppRule& rule, bool new_rule, const std::function<void()>& inside) {
    editor_.Reset();
    editor_.new_rule = new_rule ? 1 : 0;
    editor_.m_rule = rule;
    return RunModal(editor_, [this] { return editor_.page_bound(); }, inside);
  }
  ui::WebView* view() { return editor_.browser().view(); }
  void Ok(const std::string& text) { Call(view(), "fnAROK", {Str(text)}); }

  static CAppRule MailRule() {
    CAppRule rule;
    rule.filename = "C:\\App\\mail.exe";
    rule.parent_filename = "C:\\Windows\\explorer.exe";
    rule.address.SetSingle(0x0A000005);
    rule.ports = {25, 25};
    rule.protocol.mask = kTcpOutgoing;
    return rule;
  }

  CDlgAppRule editor_{external_};
};

TEST_F(AppRuleEditorTest, PageIsBoundOnceFilledAgainWhenLoadedAnewAndOkStoresTheFields) {
  const int result = Open(MailRule(), false, [this] {
    EXPECT_EQ(LastCall(view(), "RLX_SetInitialValues"),
              (std::vector<std::string>{
                  "C:\\App\\mail.exe|C:\\Windows\\explorer.exe|-1|0|10.0.0.5|25|0|1|0|0"}));
    // A later DocumentComplete is the page loaded anew after its web
    // process ended, an empty document: it gets the rule's values again.
    const std::size_t calls = headless::PageCalls(*view()).size();
    const std::string url = headless::Navigations(*view()).back();
    view()->Navigate(url);
    ui::PumpPendingMessages();
    EXPECT_EQ(headless::PageCalls(*view()).size(), calls + 1);
    EXPECT_EQ(
        LastCall(view(), "RLX_SetInitialValues"),
        (std::vector<std::string>{"C:\\App\\mail.exe|C:\\Windows\\explorer.exe|-1|0|10.0.0.5|25|0|1|0|0"}));
    Ok(" 0|25|0|1|2|1| ");
  });
  ASSERT_EQ(result, ui::kIdOk);
  const CAppRule& rule = editor_.m_rule;
  EXPECT_EQ(rule.parent_filename, "-");  // the parent box was unchecked
  EXPECT_EQ(rule.num_conn, 25);
  EXPECT_EQ(rule.limited, 1);
  EXPECT_EQ(rule.type, kRuleList);
  EXPECT_EQ(rule.response, kResponseDeny);
  EXPECT_EQ(rule.protocol.mask, 12);
  EXPECT_EQ(rule.sha1[0], rule.filename.size());  // digests asked at OK
  EXPECT_FALSE(editor_.exists());
}

TEST_F(AppRuleEditorTest, NewRuleModeAndTheSecondShowingBindsAgain) {
  for (const bool new_rule : {true, false}) {
    EXPECT_EQ(Open(MailRule(), new_rule,
                   [&] {
                     const auto values = LastCall(view(), "RLX_SetInitialValues");
                     ASSERT_EQ(values.size(), 1u);
                     EXPECT_TRUE(values[0].ends_with(new_rule ? "|1" : "|0"));
                     Call(view(), "fnARCancel");
                   }),
              ui::kIdCancel);
  }
}

// Mend: a rule added from the list's first template (the single address
// 0.0.0.0 and the ports 0 - 0) could never match a connection. A new rule
// starts with any address and any port instead; what the user built, and
// every rule that is edited, keeps its own.
TEST_F(AppRuleEditorTest, ANewRuleThatCouldNeverMatchStartsWithAnyAddressAndPort) {
  CAppRule fresh;
  fresh.filename = "C:\\App\\mail.exe";
  CAppRule port_only = fresh;  // the user gave a port, not an address
  port_only.ports = {25, 25};
  struct Case {
    const CAppRule& rule;
    bool new_rule;
    const char* address;
    const char* ports;
  };
  const Case cases[] = {
      {fresh, true, "0.0.0.0 - 255.255.255.255", "0 - 65535"},
      {port_only, true, "0.0.0.0 - 255.255.255.255", "25"},
      {MailRule(), true, "10.0.0.5", "25"},
      {fresh, false, "0.0.0.0", "0"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> fields;
    ASSERT_EQ(Open(c.rule, c.new_rule,
                   [&] {
                     const auto values = LastCall(view(), "RLX_SetInitialValues");
                     ASSERT_EQ(values.size(), 1u);
                     std::istringstream text(values[0]);
                     for (std::string field; std::getline(text, field, '|');) fields.push_back(field);
                     Ok("1|-1|0|0|1|0|");
                   }),
              ui::kIdOk);
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields[4], c.address) << c.new_rule;
    EXPECT_EQ(fields[5], c.ports) << c.new_rule;
    EXPECT_EQ(editor_.m_rule.address.GetText(), c.address);
    EXPECT_EQ(editor_.m_rule.ports.GetText(), c.ports);
  }
}

// Mend: a field the page's own check lets through (a non-numeric limit
// passes "below 10") or a value out of range leaves the working copy as it
// was and the dialog open.
TEST_F(AppRuleEditorTest, BadFieldsLeaveTheWorkingCopyAndTheDialogOpen) {
  const CAppRule opened = MailRule();
  const std::pair<const char*, bool> cases[] = {
      {"0|abc|0|0|0|0|", true}, {"0|5|0|0|0|0|", true},    {"0|100001|0|0|0|0|", true},
      {"0|-1|2|0|0|0|", false}, {"0|-1|0|7|0|0|", false},  {"0|-1|0|0|0|9|", false},
      {"0|-1|0|0|0|", false},   // a missing "|": nothing read
  };
  const int result = Open(opened, false, [&] {
    for (const auto& [text, limit_message] : cases) {
      SCOPED_TRACE(text);
      const std::size_t boxes = headless::MessageBoxes().size();
      Ok(text);
      EXPECT_TRUE(editor_.exists());
      EXPECT_EQ(editor_.m_rule, opened);
      ASSERT_EQ(headless::MessageBoxes().size(), boxes + (limit_message ? 1 : 0));
      if (limit_message) {
        EXPECT_EQ(headless::MessageBoxes().back().text,
                  "Number of connections per application can not be less than 10");
      }
    }
    Call(view(), "fnARCancel");
  });
  EXPECT_EQ(result, ui::kIdCancel);
}

TEST_F(AppRuleEditorTest, OkWithoutAProgramAsksForOne) {
  CAppRule rule;
  rule.filename = "";
  const int result = Open(rule, true, [this] {
    Ok("0|-1|0|0|1|0|");
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0].text, "Please enter a valid application name.");
    EXPECT_TRUE(editor_.exists());
    // A program chosen with Browse: then OK goes through.
    headless::QueueFileDialogAnswer("C:\\App\\new.exe");
    Call(view(), "fnARDispFileSelDlg");
    EXPECT_EQ(LastCall(view(), "RLX_fnARSetFilePath"), (std::vector<std::string>{"C:\\App\\new.exe"}));
    Ok("0|-1|0|0|1|0|");
  });
  ASSERT_EQ(result, ui::kIdOk);
  EXPECT_EQ(editor_.m_rule.filename, "C:\\App\\new.exe");
  ASSERT_EQ(headless::FileDialogs().size(), 1u);
  const auto& options = headless::FileDialogs()[0];
  EXPECT_EQ(options.filter,
            "Program Files (*.exe)|*.exe|Library Files (*.dll)|*.dll|Driver Files (*.sys)|*.sys|All Files "
            "(*.*)|*.*||");
  EXPECT_EQ(options.default_extension, "exe");
  EXPECT_TRUE(options.must_exist);
}

TEST_F(AppRuleEditorTest, ParentBrowseAndItsCancel) {
  const int result = Open(MailRule(), false, [this] {
    headless::QueueFileDialogAnswer(std::nullopt);
    Call(view(), "fnARDispParFileSelDlg");
    EXPECT_TRUE(LastCall(view(), "RLX_fnARSetParFilePath").empty());
    headless::QueueFileDialogAnswer("Z:\\usr\\bin\\launcher");
    Call(view(), "fnARDispParFileSelDlg");
    EXPECT_EQ(LastCall(view(), "RLX_fnARSetParFilePath"), (std::vector<std::string>{"Z:\\usr\\bin\\launcher"}));
    Ok("1|-1|0|0|1|0|");
  });
  ASSERT_EQ(result, ui::kIdOk);
  EXPECT_EQ(editor_.m_rule.parent_filename, "Z:\\usr\\bin\\launcher");
  // Both choosers started at the program.
  for (const auto& options : headless::FileDialogs()) EXPECT_EQ(options.initial_file, "C:\\App\\mail.exe");
}

TEST_F(AppRuleEditorTest, BuildPortFromThePageRunsTheBuilderOverIt) {
  const int result = Open(MailRule(), false, [this] {
    CDlgBuildPort& builder = editor_.port_builder();
    CallThen(view(), "fnARPortAny", [&] {
      ui::RunLoopUntil([&] { return builder.page_bound(); });
      EXPECT_EQ(LastCall(builder.browser().view(), "RLX_fnSetInitialValues"), (std::vector<std::string>{"0"}));
      EXPECT_EQ(builder.first_combo()->count(), 88);
      EXPECT_EQ(builder.first_combo()->text(), "25(TCP-smtp)");
      // The editor's page forwards the builder's methods while it is open.
      Call(view(), "fnPBPortRange");
      EXPECT_TRUE(builder.last_combo()->enabled());
      builder.first_combo()->UserSetText("3000");
      builder.last_combo()->UserSetText("2000");
      Call(builder.browser().view(), "fnPBOK");
    });
    EXPECT_EQ(LastCall(view(), "RLX_fnARSetPortsField"), (std::vector<std::string>{"3000"}));
    EXPECT_FALSE(builder.exists());
    Call(view(), "fnPBOK");  // no builder window: nothing
    Ok("0|-1|0|0|1|0|");
  });
  ASSERT_EQ(result, ui::kIdOk);
  EXPECT_EQ(editor_.m_rule.ports, (CPortRange{3000, 3000}));
}

TEST_F(AppRuleEditorTest, CancelledAddressBuilderStillRefreshesTheAddressBox) {
  const int result = Open(MailRule(), false, [this] {
    CDlgAppRuleIP& builder = editor_.address_builder();
    CallThen(view(), "fnARBuildIP", [&] {
      ui::RunLoopUntil([&] { return builder.exists(); });
      builder.EndDialog(ui::kIdCancel);
    });
    EXPECT_EQ(LastCall(view(), "RLX_fnARSetIPField"), (std::vector<std::string>{"10.0.0.5"}));
    Call(view(), "fnARCancel");
  });
  EXPECT_EQ(result, ui::kIdCancel);
}

// Mend: a quit request seen while pumping stays pending, so the loops
// around the caller end; the cursor is the one from before.
TEST_F(AppRuleEditorTest, PumpMessagesKeepsAQuitRequestAndRestoresTheCursor) {
  bool ran = false;
  ui::PostTask(owner_.hwnd(), [&] {
    ran = true;
    EXPECT_TRUE(headless::BusyCursor());
    ui::PostQuitMessage(3);
  });
  PumpMessages();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(headless::BusyCursor());
  EXPECT_EQ(headless::BusyCursorShown(), 1);
  EXPECT_TRUE(ui::QuitRequested());
  EXPECT_EQ(ui::RunMessageLoop(), 3);  // the outer loop sees it and ends
}

}  // namespace
}  // namespace rlx_test
