// The main page in WebKitGTK under Xvfb, with a window.external that only
// records the page's calls. The test reads the page's state back through one
// extra method of that table, rlxProbe, called by the scripts it runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/pagehost/external_dispatch.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/web_view.h"
#include "resources/console_resources.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/ui_display.h"

namespace {

using platform::ui::ExternalCall;

constexpr int kBrowser = 1240;
// Upper limit for each wait on the loop, so that a page which never answers fails the test instead
// of hanging it.
constexpr int kMaxTurns = 3000;
// Probe() spells this name out in its script; the two have to change together.
constexpr char kProbe[] = "rlxProbe";

// The main window's client area at start: 800 x 600 pixels.
class PageDialog : public platform::ui::Dialog {
 public:
  PageDialog() : Dialog(MakeTemplate()) {}
  static platform::ui::DialogTemplate MakeTemplate() {
    platform::ui::DialogTemplate t;
    t.title = "main page";
    // The template counts in dialog units. SetUp moves the view to exact pixels afterwards,
    // because the list area test measures margins in pixels.
    t.cx = 533;
    t.cy = 369;
    t.controls = {{platform::ui::ControlKind::kWebView, kBrowser, "", 0, 0, 533, 369, 0}};
    return t;
  }
  platform::ui::WebView* view() { return Item<platform::ui::WebView>(kBrowser); }
  std::vector<std::string> script_errors;

 protected:
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override {
    // The code is checked before the cast: only a web view's notification carries the larger
    // structure behind the header.
    if (header.code == platform::ui::kWvnScriptError) {
      script_errors.push_back(reinterpret_cast<const platform::ui::WebViewNotify&>(header).function);
    }
    return 0;
  }
};

// One recorded call: the method and its arguments as text ("#2" for a
// number 2, so that a number is told from a string).
struct Call {
  std::string method;
  std::vector<std::string> args;
  // Method, number of arguments and their order all have to match; a number and a string with the
  // same digits differ by the "#".
  bool operator==(const Call&) const = default;
};
// Lets a failed comparison print calls in readable form, such as fnF1Pressed("1", "1").
std::ostream& operator<<(std::ostream& out, const Call& call) {
  out << call.method << "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) out << (i ? ", " : "") << '"' << call.args[i] << '"';
  return out << ")";
}

class MainPageUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
    platform::res::InstallResources(ConsoleResourceBundle());
    // The page gets the program's real method names, so a name it calls that is not in the table
    // is not hidden by the test. The probe is the one addition.
    std::vector<std::string> methods;
    for (const ExternalMethod& method : ExternalMethodNames()) methods.push_back(method.name);
    methods.push_back(kProbe);
    // Set before the dialog creates its view. The handler holds this fixture's address, which is
    // why TearDown replaces the configuration.
    platform::ui::SetPageHostConfig(
        {methods, [this](platform::ui::WebView&, const ExternalCall& call) { Record(call); },
         "Norvane Vudizevi Zadozazo"});
    ASSERT_TRUE(dialog_.Create());
    // The rectangles give left, top, right and bottom: the window is 800 by 600 pixels, placed at
    // 40, 40.
    dialog_.Move({40, 40, 840, 640});
    dialog_.view()->Move({0, 0, 800, 600});
    dialog_.Show(true);
    dialog_.view()->Navigate(
        platform::ui::BuildResUrl(platform::ui::ProgramPath(), "NorvanePersonalFirewall.html"));
    ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return dialog_.view()->document_ready(); }, kMaxTurns));
    // Whatever the page called while loading is dropped, so that each test starts with an empty
    // record.
    calls_.clear();
  }
  // The test framework runs this after a skip or a failed assertion in SetUp as well.
  void TearDown() override {
    dialog_.DestroyWindow();
    platform::ui::SetPageHostConfig({});
    platform::ui::ShutdownUi();
  }

  void Record(const ExternalCall& call) {
    // The probe's answers go into a list of their own and never show up among the calls a test
    // compares.
    if (call.method == kProbe) {
      probes_.push_back(call.args.empty() ? "" : call.args[0].text);
      return;
    }
    Call recorded{call.method, {}};
    for (const platform::ui::PageArg& arg : call.args) {
      recorded.args.push_back(arg.is_number ? "#" + arg.text : arg.text);
    }
    calls_.push_back(recorded);
  }

  // A failed assertion leaves only this helper, not the test; the name in the message tells which
  // call it was.
  void CallPage(const std::string& name, const std::vector<std::string>& args) {
    ASSERT_TRUE(dialog_.view()->CallPageFunction(name, args)) << name;
  }
  // Runs `script` as the page's own script would.
  void Run(const std::string& script) { platform::ui::gtk::RunPageScriptForTest(*dialog_.view(), script); }
  // The value of the script expression `expression`, as text, once
  // everything sent to the page before it has run.
  std::string Probe(const std::string& expression) {
    // The answer is recognised by the list growing, not by its text, so two equal answers in a row
    // are still told apart.
    const std::size_t before = probes_.size();
    // The expression is pasted into String(...), so it has to be a single expression. If it
    // throws, the answer is a text starting with "error: ", which shows in the comparison at once
    // instead of after a timeout. The function around it keeps v out of the page's globals.
    Run("(function () { var v; try { v = String(" + expression +
        "); } catch (e) { v = 'error: ' + e; }"
        " window.external.rlxProbe(v); })()");
    if (!platform::ui::RunLoopForTest([&] { return probes_.size() > before; }, kMaxTurns))
      return "<no answer>";
    return probes_.back();
  }
  // The selector is put between single quotes and so may contain none itself. If no element
  // matches, reading from null throws and the answer is the error text. With several matches the
  // first one counts.
  std::string Text(const std::string& selector) {
    return Probe("document.querySelector('" + selector + "').textContent");
  }
  // For checks of which elements and attributes were kept; the text alone would not show them.
  std::string Html(const std::string& selector) {
    return Probe("document.querySelector('" + selector + "').innerHTML");
  }
  // The calls the page makes on `script`: a user's click or choice.
  std::vector<Call> CallsOn(const std::string& script) {
    // Calls from earlier steps are forgotten first, so the result holds only what this script
    // caused.
    calls_.clear();
    Run(script);
    Probe("0");  // the page's calls precede the probe's answer
    return calls_;
  }

  // Declared before the dialog, so it is made first and goes last.
  rlx_test::ScopedTempPrefix prefix_;
  PageDialog dialog_;
  std::vector<Call> calls_;
  std::vector<std::string> probes_;
};

const char* const kPageFunctions[] = {"RLX_fnSetApplicationInfoCnts",
                                      "RLX_fnInitializeFirewallStatus",
                                      "RLX_fnSetAlertLargeDescr",
                                      "RLX_fnCfgMiscSetInitialValues",
                                      "RLX_fnDefAdptrDisp",
                                      "RLX_fnDrawSummTrafficNWGraph",
                                      "RLX_fnSummaryContentAlerts",
                                      "RLX_fnDrawSummTrafficAppGraph",
                                      "RLX_fnHWdataDisp",
                                      "RLX_CallHelpSection",
                                      "RLX_fnChangeHighlightNewsCont",
                                      "RLX_fnChangeHighlightAlertCont",
                                      "RLX_fnShowView"};

TEST_F(MainPageUiTest, EveryPageFunctionIsDefinedAndTakesItsArguments) {
  for (const char* name : kPageFunctions) EXPECT_TRUE(dialog_.view()->HasPageFunction(name)) << name;
  // The arguments have the program's own formats: "|" between fields, "~" between entries, and "^"
  // at the end of an application's description.
  CallPage("RLX_fnSetApplicationInfoCnts", {"1", "2", "C:\\App\\app.exe|1.0|Maker|Low|An app^"});
  CallPage("RLX_fnInitializeFirewallStatus", {"2"});
  CallPage("RLX_fnSetAlertLargeDescr", {"<b>DOS Attack</b> - x"});
  CallPage("RLX_fnCfgMiscSetInitialValues", {"50|20|50|20|50|20|50|5|120|1|1|20|60|0|1|1"});
  CallPage("RLX_fnDefAdptrDisp", {"NIC|10.0.0.1|255.0.0.0|Ethernet Adapter|00-0C-29-3A-B1-07"});
  CallPage("RLX_fnDrawSummTrafficNWGraph", {"60.0|30.0|5.0|5.0"});
  CallPage("RLX_fnSummaryContentAlerts", {"3"});
  CallPage("RLX_fnDrawSummTrafficAppGraph", {"C:\\a.exe|60.0~C:\\b.exe|40.0"});
  CallPage("RLX_fnHWdataDisp", {"Windows XP (5.1.2600)|1|Pentium|100|512|200|1024"});
  CallPage("RLX_CallHelpSection", {});
  CallPage("RLX_fnChangeHighlightNewsCont", {"news"});
  CallPage("RLX_fnChangeHighlightAlertCont", {"alert"});
  CallPage("RLX_fnShowView", {"apprules"});
  CallPage("RLX_fnShowView", {"nowhere"});
  Probe("0");
  // The probe has waited for the calls above; the pump then delivers notifications still in the
  // queue, so that script errors are counted below.
  platform::ui::PumpPendingMessages();
  // The text after << is evaluated only on failure, so front() is never asked of an empty list.
  EXPECT_TRUE(dialog_.script_errors.empty()) << dialog_.script_errors.front();
  // F1 on the summary asks for the summary's topic; the Applications
  // section then shows its list, and an unknown section changes nothing.
  EXPECT_EQ(calls_, (std::vector<Call>{{"fnF1Pressed", {"1", "1"}},
                                       {"ChangeCtrlType", {"0"}},
                                       {"ChangeCtrlType", {"2"}}}));
}

TEST_F(MainPageUiTest, SummaryFillsFromTheProgramsCalls) {
  // Levels count from 0 in this direction, where 0 is High. The page's own High button sends 1.
  CallPage("RLX_fnInitializeFirewallStatus", {"0"});
  EXPECT_EQ(Text(".levelStop.on"), "High");
  EXPECT_EQ(Text("#levelStatus"), "firewall closed - no connections approved");
  EXPECT_EQ(Text("#bannerLevelName"), "High");
  CallPage("RLX_fnInitializeFirewallStatus", {""});
  // An empty level means none is known: no stop stays lit from the call before.
  EXPECT_EQ(Probe("document.querySelectorAll('.levelStop.on').length"), "0");

  // The banner's shield follows the level: its colour and its mark change.
  struct ShieldCase {
    // The text passed to the page; the three fields after it are what the browser then computes
    // for the shield.
    const char* slider;
    const char* fill;
    const char* check;
    const char* warning;
  };
  const ShieldCase kShields[] = {{"0", "rgb(63, 155, 74)", "inline", "none"},
                                 {"1", "rgb(242, 182, 50)", "inline", "none"},
                                 {"2", "rgb(200, 55, 45)", "none", "inline"},
                                 {"", "rgb(138, 150, 166)", "none", "none"}};
  for (const ShieldCase& shield : kShields) {
    CallPage("RLX_fnInitializeFirewallStatus", {shield.slider});
    // The computed style is read because it gives colours as rgb(...) however the page wrote them,
    // and covers what style sheets add.
    EXPECT_EQ(Probe("getComputedStyle(document.getElementById('bannerShield')).fill"), shield.fill)
        << "level " << shield.slider;
    EXPECT_EQ(Probe("getComputedStyle(document.getElementById('bannerCheck')).display"), shield.check)
        << "level " << shield.slider;
    EXPECT_EQ(Probe("getComputedStyle(document.getElementById('bannerWarning')).display"), shield.warning)
        << "level " << shield.slider;
  }

  CallPage("RLX_fnDrawSummTrafficNWGraph", {"60.0|30.0|0.0|10.0"});
  // ICMP's share is 0.0, so it gets no slice, yet the legend still lists all four protocols.
  EXPECT_EQ(Probe("document.querySelectorAll('#protocolDonut .protocolSlice').length"), "3");
  EXPECT_EQ(Text("#protocolLegend"), "TCP60.0 %UDP30.0 %ICMP0.0 %Other10.0 %");

  CallPage(
      "RLX_fnDrawSummTrafficAppGraph",
      {"C:\\Web\\browser.exe|40.0~C:\\Mail\\mailer.exe|30.0~C:\\b.exe|10.0~C:\\c.exe|9.0~C:\\d.exe|8.0"});
  // Five applications are sent and four rows appear: the last and smallest, d.exe with 8.0, is
  // left out.
  EXPECT_EQ(Probe("document.querySelectorAll('#appGraph .appRow').length"), "4");
  EXPECT_EQ(Text("#appGraph .appName"), "browser.exe");
  // The row shows only the file name; the whole path stays available as its title.
  EXPECT_EQ(Probe("document.querySelector('#appGraph .appRow').title"), "C:\\Web\\browser.exe");
  // The bar is as wide as the share itself. Scaled to the largest application, this first row
  // would read 100%.
  EXPECT_EQ(Probe("document.querySelector('#appGraph .barFill').getAttribute('width')"), "40%");
  CallPage("RLX_fnDrawSummTrafficAppGraph", {""});
  // An empty text replaces the old rows with a notice, as it does for the adapters further down.
  EXPECT_EQ(Text("#appGraph"), "No application traffic yet.");

  CallPage("RLX_fnSummaryContentAlerts", {"7"});
  EXPECT_EQ(Text("#alertCount"), "7");
  // The same count also has to reach the badge in the navigation.
  EXPECT_EQ(Text("#navAlertBadge"), "7");
  // Four lines go in one after another; the list keeps the newest three, newest first, so "first"
  // drops out.
  for (const char* line : {"first", "second", "third", "fourth"})
    CallPage("RLX_fnChangeHighlightAlertCont", {line});
  EXPECT_EQ(Probe("Array.from(document.querySelectorAll('#recentAlertLines .alertLine'))"
                  ".map(function (n) { return n.textContent; }).join(',')"),
            "fourth,third,second");
  CallPage("RLX_fnChangeHighlightAlertCont", {""});
  // An empty line is not added as a blank entry but empties the list.
  EXPECT_EQ(Probe("document.querySelectorAll('#recentAlertLines .alertLine').length"), "0");

  CallPage("RLX_fnDefAdptrDisp", {"NIC one|10.0.0.12|255.255.255.0|Ethernet Adapter|00-0C-29-3A-B1-07~"
                                  "NIC two|192.168.1.2|255.255.255.0|Token Ring Adapter|00-1B-77-5E-02-9C"});
  EXPECT_EQ(Probe("Array.from(document.querySelectorAll('#adapterList .adapterName'))"
                  ".map(function (n) { return n.textContent; }).join(',')"),
            "NIC one,NIC two");
  // The address is the last field of the second adapter, so finding it shows that the entry after
  // "~" was read to its end.
  EXPECT_NE(Text("#adapterList").find("00-1B-77-5E-02-9C"), std::string::npos);
  CallPage("RLX_fnDefAdptrDisp", {""});
  EXPECT_EQ(Text("#adapterList"), "No active adapter.");

  // The fields are system, processor count, processor, then free and total memory and free and
  // total disk space: 612 and 1024 become "612 MB free of 1024 MB".
  CallPage("RLX_fnHWdataDisp", {"Windows XP (5.1.2600)|2|Pentium Pro or Pentium II|612|1024|1710|2462"});
  const std::string hardware = Text("#hardwareBody");
  for (const char* part : {"Windows XP (5.1.2600)", "2 x Pentium Pro or Pentium II", "612 MB free of 1024 MB",
                           "1710 MB free of 2462 MB"}) {
    EXPECT_NE(hardware.find(part), std::string::npos) << part << " in " << hardware;
  }

  CallPage("RLX_fnChangeHighlightNewsCont", {"<b>Version 2</b> is out"});
  EXPECT_EQ(Html("#newsBody"), "<b>Version 2</b> is out");

  // The first argument picks the box: 1 fills the one on the activity section, 0 the one on
  // statistics. Fields left empty between the bars show as "Not Available".
  CallPage("RLX_fnSetApplicationInfoCnts", {"1", "0", "C:\\x.exe|||||^"});
  const std::string info = Text("#activityInfo");
  EXPECT_NE(info.find("C:\\x.exe"), std::string::npos);
  EXPECT_NE(info.find("Not Available"), std::string::npos);
  CallPage("RLX_fnSetApplicationInfoCnts", {"0", "2", "C:\\y.exe|2.0|Maker|Low|Tool^"});
  EXPECT_NE(Text("#statsInfo").find("Maker"), std::string::npos);

  // The sixteen values go to the fields f1 to f16 in order: the 9th, 121, lands in f9 and the
  // 12th, 25, in f12.
  CallPage("RLX_fnCfgMiscSetInitialValues", {"51|21|52|22|53|23|54|6|121|1|0|25|61|0|1|0"});
  EXPECT_EQ(
      Probe(
          "['f1','f9','f12','f13'].map(function (i) { return document.getElementById(i).value; }).join(',')"),
      "51,121,25,61");
  // The five on/off values are the 10th, 11th, 14th, 15th and 16th, here 1, 0, 0, 1 and 0.
  EXPECT_EQ(Probe("['f10','f11','f14','f15','f16'].map(function (i) {"
                  " return document.getElementById(i).checked ? 1 : 0; }).join('')"),
            "10010");
}

// What a user's click or choice asks of the program, step by step from the
// summary on; each switch of section hides the lists first ("0").
struct UserStep {
  // Script to run in the page, usually built by the helpers below.
  std::string script;
  // Exactly the calls it has to cause, in order; an empty list means that it must cause none.
  std::vector<Call> calls;
};

std::string Click(const std::string& selector) {
  return "document.querySelector('" + selector + "').click();";
}
// Setting a value from a script raises no change event in a browser, so the event is sent by hand;
// without it the page would not notice the choice.
std::string Choose(const std::string& id, const std::string& value) {
  return "var s = document.getElementById('" + id + "'); s.value = '" + value +
         "'; s.dispatchEvent(new Event('change'));";
}
// Navigation entries are found by their data-view value. Its double quotes fit inside the single
// quotes that Click() adds.
std::string Nav(const std::string& view) { return Click(".navItem[data-view=\"" + view + "\"]"); }

// The steps share one page and build on each other. The second visit to "activity" causes no calls
// just because that section is already open, so moving a step can change what its neighbours have
// to expect.
TEST_F(MainPageUiTest, EachControlCallsTheProgramsMethod) {
  const std::string settings = "50|20|50|20|50|20|50|5|120|1|0|20|60|0|1|1";
  // After the "0", a section with a list sends that list's number: 1 connections, 2 application
  // rules, 3 statistics, 4 network rules, 5 alerts, 6 sessions. Configuration, Advanced and About
  // have no list and send the "0" alone. The settings text is put in and then applied, so it has
  // to come back unchanged behind the "1".
  const std::vector<UserStep> steps = {
      {Click("#levelHigh"), {{"fnSetFirewallStatus", {"1"}}}},
      {Click("#levelCustom"), {{"fnSetFirewallStatus", {"2"}}}},
      {Click("#levelLow"), {{"fnSetFirewallStatus", {"3"}}}},
      {Click("#protocolRefresh"), {{"fnShowProtocolGraph", {}}}},
      {Click("#hardwareRefresh"), {{"fnShowHardwareInfo", {}}}},
      {Click("#view-summary .helpButton"), {{"fnF1Pressed", {"1", "1"}}}},
      {Click("#navBasics"), {{"fnF1Pressed", {"0", "0"}}}},
      {Nav("activity"), {{"ChangeCtrlType", {"0"}}, {"ChangeCtrlType", {"1"}}}},
      {Nav("activity"), {}},
      {Click("#activitySessions"), {{"ChangeCtrlType", {"0"}}, {"ChangeCtrlType", {"6"}}}},
      {Click("#activityConnections"), {{"ChangeCtrlType", {"0"}}, {"ChangeCtrlType", {"1"}}}},
      {Nav("statistics"), {{"ChangeCtrlType", {"0"}}, {"ChangeCtrlType", {"3"}}}},
      {Choose("statsMode", "2"), {{"ChangeRptStatsDataType", {"#2"}}}},
      {Choose("statsPeriod", "1"), {{"ChangeRptStatsPeriod", {"#1"}}}},
      {Click("#view-statistics .helpButton"), {{"fnF1Pressed", {"2", "2"}}}},
      {Nav("alerts"), {{"ChangeCtrlType", {"0"}}, {"ChangeCtrlType", {"5"}}}},
      {Click("#alertViewLog"), {{"fnAlertViewLog", {}}}},
      {Click("#alertClearLog"), {{"fnAlertClearLog", {}}}},
      {Choose("alertLogSize", "3"), {{"fnAlertSizeSelectionLog", {"3"}}}},
      {Nav("configuration"), {{"ChangeCtrlType", {"0"}}}},
      {Click("[data-add=\"4\"]"), {{"fnCfgAddNew", {"4"}}}},
      {Click("[data-wizard=\"8\"]"), {{"fnRunWizard", {"8"}}}},
      {Nav("apprules"), {{"ChangeCtrlType", {"0"}}, {"ChangeCtrlType", {"2"}}}},
      {Click("#appRuleAdd"), {{"fnCfgAppAddRule", {}}}},
      {Click("#appRuleEdit"), {{"fnCfgAppEditRule", {}}}},
      {Click("#appRuleRemove"), {{"fnCfgAppRemoveRule", {}}}},
      {Nav("netrules"), {{"ChangeCtrlType", {"0"}}, {"ChangeCtrlType", {"4"}}}},
      {Click("#netRuleAdd"), {{"fnCfgNWAddRule", {}}}},
      {Click("#netRuleEdit"), {{"fnCfgNWEditRule", {}}}},
      {Click("#netRuleRemove"), {{"fnCfgNWRemoveRule", {}}}},
      {Click("#netRuleUp"), {{"fnCfgNWMoveUpRule", {}}}},
      {Click("#netRuleDown"), {{"fnCfgNWMoveDownRule", {}}}},
      {Click("#view-netrules .helpButton"), {{"fnF1Pressed", {"3", "3"}}}},
      {Nav("advanced"), {{"ChangeCtrlType", {"0"}}}},
      {("RLX_fnCfgMiscSetInitialValues('" + settings + "');" + Click("#advancedApply")).c_str(),
       {{"fnCfgMiscPassValues", {"1", settings}}}},
      // A number out of its range is marked and nothing is sent.
      {("document.getElementById('f12').value = '501';" + Click("#advancedApply")), {}},
      {("document.getElementById('f1').value = '-1';" + Click("#advancedApply")), {}},
      {Click("#advancedDefaults"), {{"fnCfgMiscPassValues", {"2", ""}}}},
      {Nav("about"), {{"ChangeCtrlType", {"0"}}}},
      {Click("#aboutMore"), {{"fnAbout", {}}}},
      {Click("#view-about .helpButton"), {{"fnF1Pressed", {"4", "1"}}}},
  };
  // The step for the defaults runs while f12 still holds 501 and f1 holds -1. It sends its call
  // all the same, with an empty settings text, and leaves the mark on f1.
  for (const UserStep& step : steps) EXPECT_EQ(CallsOn(step.script), step.calls) << step.script;
  // The bad field is marked.
  EXPECT_EQ(Probe("document.getElementById('f1').classList.contains('invalid')"), "true");
}

// The band the native lists cover is left free: an empty box exactly at the
// list area of the main window (sessions 70 pixels taller), shown only
// while a list is.
TEST_F(MainPageUiTest, ListAreaIsAnEmptyBoxWhereTheListsLie) {
  // Gives, in this order: whether the box is shown, its number of child nodes, then its distance
  // from the left, top, right and bottom edges of the page. An element that is not displayed has
  // no offsetParent.
  const std::string rect =
      "(function () { var a = document.getElementById('listArea'); var r = a.getBoundingClientRect();"
      " return [a.offsetParent !== null, a.childNodes.length, r.left, r.top, window.innerWidth - r.right,"
      " window.innerHeight - r.bottom].join(','); })()";
  // Only the word "false" is compared, as the position of a hidden box means nothing.
  EXPECT_EQ(Probe(rect).substr(0, 5), "false");
  Run(Nav("activity"));
  // In a page of 800 by 600 this leaves a box 600 wide and 350 high.
  EXPECT_EQ(Probe(rect), "true,0,180,140,20,110");
  Run(Click("#activitySessions"));
  // The bottom margin shrinks from 110 to 40, which makes up the 70 pixels: the box is now 420
  // high.
  EXPECT_EQ(Probe(rect), "true,0,180,140,20,40");
  // A larger window keeps the same margins, as the lists do.
  dialog_.Move({40, 40, 1040, 740});
  // The view is resized along with the window; the margins are measured against the page, not the
  // window.
  dialog_.view()->Move({0, 0, 1000, 700});
  // The web process learns the new size a few turns later.
  for (int tries = 0; tries < 200 && Probe("window.innerWidth + 'x' + window.innerHeight") != "1000x700";
       ++tries) {
  }
  // With the same margins the box has grown to 800 by 520.
  EXPECT_EQ(Probe(rect), "true,0,180,140,20,40");
  Run(Click("#activityConnections"));
  EXPECT_EQ(Probe(rect), "true,0,180,140,20,110");
  Run(Nav("advanced"));
  EXPECT_EQ(Probe(rect).substr(0, 5), "false");
  // No control of any section reaches into the area while a list is shown.
  for (const char* view : {"activity", "statistics", "alerts", "apprules", "netrules"}) {
    Run(Nav(view));
    // Compares heights only: an element beside the area counts as a hit too if it reaches into the
    // band between top and bottom. Touching an edge is allowed, and elements without a size are
    // passed over. The area itself lies outside the section's element, or it would be reported
    // each time.
    EXPECT_EQ(Probe("(function () { var a = document.getElementById('listArea').getBoundingClientRect();"
                    " var v = document.querySelector('.view.shown'); var hits = [];"
                    " v.querySelectorAll('*').forEach(function (n) { var r = n.getBoundingClientRect();"
                    "  if (r.width > 0 && r.height > 0 && r.bottom > a.top && r.top < a.bottom) "
                    "hits.push(n.id || n.className); });"
                    " return hits.join(','); })()"),
              "")
        << view;
  }
}

// The news keeps its formatting and nothing else: elements and attributes
// off the allow-list go, script never runs.
TEST_F(MainPageUiTest, NewsSanitiserKeepsOnlyFormatting) {
  struct Case {
    // The text as the program passes it on.
    const char* news;
    // The page's markup afterwards, as the browser writes it out.
    const char* shown;
  };
  // Elements off the list go in two ways. Script, style, iframe, svg and math vanish with their
  // content, while tables and forms lose only their tags: "cell" and "b" remain. An allowed
  // element stays when an attribute is refused, so a link with a javascript: or data: address
  // becomes a bare <a>, and a colour that is an expression goes while "red" stays. Escaped
  // brackets stay escaped.
  const Case cases[] = {
      {"<b>bold</b> and <i>it</i><br><u>u</u>", "<b>bold</b> and <i>it</i><br><u>u</u>"},
      {"<script>window.external.fnAbout()</script>ok", "ok"},
      {"<img src=x onerror=\"window.external.fnAbout()\">pic", "pic"},
      {"<b onclick=\"window.external.fnAbout()\" onmouseover=x>y</b>", "<b>y</b>"},
      {"<a href=\"javascript:window.external.fnAbout()\">x</a>", "<a>x</a>"},
      {"<a href=\" JavaScript:void(0)\">x</a>", "<a>x</a>"},
      {"<a href=\"data:text/html,<script>x()</script>\">x</a>", "<a>x</a>"},
      {"<a href=\"https://www.norvane.example/n\" onclick=\"x()\" target=\"_top\">news</a>",
       "<a href=\"https://www.norvane.example/n\">news</a>"},
      {"<font color=\"red\" size=\"3\" style=\"background:url(x)\">c</font>",
       "<font color=\"red\" size=\"3\">c</font>"},
      {"<font color=\"expression(x)\">c</font>", "<font>c</font>"},
      {"<div onmouseover=\"x()\"><p class=\"k\">para</p></div>", "<div><p>para</p></div>"},
      {"<svg><script>window.external.fnAbout()</script></svg>after", "after"},
      {"<iframe src=\"NorvanePersonalFirewall.html\"></iframe><style>*{display:none}</style>t", "t"},
      {"<table><tr><td>cell</td></tr></table>", "cell"},
      {"<form action=x><input value=v><button>b</button></form>", "b"},
      {"<!-- note --><em>e</em>", "<em>e</em>"},
      {"a &lt;b&gt; c", "a &lt;b&gt; c"},
      {"<math><mi xlink:href=\"javascript:x()\">m</mi></math>z", "z"},
  };
  for (const Case& c : cases) {
    CallPage("RLX_fnChangeHighlightNewsCont", {c.news});
    EXPECT_EQ(Html("#newsBody"), c.shown) << c.news;
  }
  // The alert texts take the same way: their formatting stays.
  CallPage("RLX_fnSetAlertLargeDescr", {"<b>Source:</b> 1.2.3.4 <br><img src=x onerror=x()>"});
  // The image is gone, but the blank before the line break stays: the text between elements is not
  // trimmed.
  EXPECT_EQ(Html("#alertDescr"), "<b>Source:</b> 1.2.3.4 <br>");
  CallPage("RLX_fnChangeHighlightAlertCont", {"<b>Port Scan</b><script>x()</script>"});
  EXPECT_EQ(Html("#recentAlertLines .alertLine"), "<b>Port Scan</b>");
  // Nothing of the above ran a script that reached the program.
  Probe("0");
  // The record has not been cleared since SetUp, so this covers all the texts above.
  EXPECT_TRUE(calls_.empty()) << calls_.front();
}

// Every other text from the program is put in as text: markup in it shows
// as written and makes no element.
TEST_F(MainPageUiTest, ProgramTextsAreInsertedAsText) {
  // Contains none of the separators "|", "~" and "^", so it stays one field wherever it is put
  // together with others.
  const std::string hostile = "<b>x</b><img src=x onerror=\"window.external.fnAbout()\">";
  CallPage("RLX_fnDefAdptrDisp", {hostile + "|" + hostile + "|m|t|mac"});
  CallPage("RLX_fnHWdataDisp", {hostile + "|1|" + hostile + "|1|2|3|4"});
  // The file name starts after the last backslash. The slash inside "</b>" does not split it, so
  // the whole markup is shown as the name.
  CallPage("RLX_fnDrawSummTrafficAppGraph", {"C:\\" + hostile + "|50.0"});
  CallPage("RLX_fnSetApplicationInfoCnts", {"1", "2", hostile + "|" + hostile + "|c|r|d^"});
  // The first call puts the markup in the path and the version, this one in the path and the last
  // field, and each fills a different box.
  CallPage("RLX_fnSetApplicationInfoCnts", {"0", "1", hostile + "|v|c|r|" + hostile + "^"});
  CallPage("RLX_fnSummaryContentAlerts", {hostile});
  for (const char* box : {"#adapterList", "#hardwareBody", "#appGraph", "#activityInfo", "#statsInfo"}) {
    // Looks for the two elements the markup would have made; the selector names the box twice,
    // because each half of a comma list stands alone.
    EXPECT_EQ(Probe("document.querySelectorAll('" + std::string(box) + " b, " + box + " img').length"), "0")
        << box;
    // The markup has to be readable in full as well: dropping it would also have left no elements.
    EXPECT_NE(Text(box).find(hostile), std::string::npos) << box;
  }
  EXPECT_EQ(Text("#adapterList .adapterName"), hostile);
  // A count that is not a number shows as 0 instead of the text that was sent.
  EXPECT_EQ(Text("#alertCount"), "0");
  Probe("0");
  EXPECT_TRUE(calls_.empty()) << calls_.front();
}

}  // namespace
