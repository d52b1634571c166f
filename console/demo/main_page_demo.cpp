// Shows the main page in an 800 x 600 window on the GTK backend, filled with
// canned data through its page functions, with six styled lists laid over
// the page's list area as the main window lays them. The page's
// window.external calls are printed; ChangeCtrlType shows the list asked for.
//
//   rlx_main_page_demo [--view <name>] [--page <resource>] [--screenshot <file.png>]
//
// --view opens a section as a click on the navigation would (summary,
// activity, sessions, statistics, alerts, configuration, apprules, netrules,
// advanced, about); --page shows another page of the resources instead (a
// help topic: "help/Firewall Summary.html"); --screenshot saves the window
// once drawn and ends.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/controls/styled_list_ctrl.h"
#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/external_dispatch.h"
#include "console/pagehost/page_calls.h"
#include "platform/fs/prefix.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/image_list.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/timers.h"
#include "resources/console_resources.h"

namespace {

using platform::ui::ColumnAlign;
using platform::ui::ControlKind;
using platform::ui::Rect;

constexpr int kBrowser = 1240;
// The window's size in pixels, applied by Move in Start, which also places the lists by it. The
// template's 533 x 369 are dialog units.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// This id and the next are those of page methods that do more than print: Start gives them
// handlers of their own after the general ones.
constexpr int kIdChangeCtrlType = 1;
constexpr int kIdDoEvents = 79;

// The lists, by the view code that shows them.
struct DemoList {
  const char* code;
  int id;
};
// The position here is also the index into MainPageDemo::lists_, and Start selects rows in lists 0
// and 4 by position, so reordering this table changes which lists get a selection. The codes are
// text because the page's arguments arrive as strings.
constexpr DemoList kLists[] = {{"1", 1241}, {"2", 1242}, {"3", 1243}, {"4", 1264}, {"5", 1265}, {"6", 1285}};

struct Column {
  const char* title;
  int width;
  ColumnAlign align = ColumnAlign::kLeft;
};
// A row has one cell more than there are columns, as the icon name comes first: the connections
// table has 6 columns and 7 cells a row. Fill relies on at least two cells being there.
struct Table {
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;  // first cell: icon name, then texts
};

Table ConnectionsTable() {
  return {{{"Application", 130},
           {"Protocol", 60},
           {"Local Address", 110},
           {"Remote Address", 120},
           {"Sent", 60, ColumnAlign::kRight},
           {"Received", 70, ColumnAlign::kRight}},
          {{"web-browser", "browser.exe", "TCP", "10.0.0.12:51034", "93.184.216.34:443", "18 KB", "1.2 MB"},
           {"mail-send-receive", "mailer.exe", "TCP", "10.0.0.12:51040", "10.0.0.2:993", "4 KB", "96 KB"},
           {"application-x-executable", "svchost.exe", "UDP", "0.0.0.0:123", "*:*", "1 KB", "1 KB"},
           {"utilities-terminal", "shell.exe", "TCP", "10.0.0.12:51102", "10.0.0.8:22", "22 KB", "310 KB"},
           {"network-server", "httpd.exe", "TCP", "0.0.0.0:8080", "*:*", "0 KB", "0 KB"},
           {"application-x-executable", "updater.exe", "TCP", "10.0.0.12:51210", "151.101.1.69:443", "3 KB",
            "2.4 MB"},
           {"folder-remote", "sync.exe", "TCP", "10.0.0.12:51213", "10.0.0.3:445", "640 KB", "88 KB"}}};
}

// The empty first cells mean no icon; they must stay, or the texts would move one column to the
// left.
Table SessionsTable() {
  return {{{"Protocol", 70},
           {"Local", 130},
           {"Remote", 140},
           {"State", 100},
           {"Packets", 70, ColumnAlign::kRight}},
          {{"", "TCP", "10.0.0.12:51034", "93.184.216.34:443", "Established", "1,204"},
           {"", "TCP", "10.0.0.12:51040", "10.0.0.2:993", "Established", "311"},
           {"", "UDP", "10.0.0.12:123", "10.0.0.1:123", "Open", "4"},
           {"", "TCP", "10.0.0.12:51102", "10.0.0.8:22", "Established", "2,880"},
           {"", "TCP", "10.0.0.12:51210", "151.101.1.69:443", "Closing", "1,960"}}};
}

Table StatisticsTable() {
  return {{{"Application", 170},
           {"Bytes", 90, ColumnAlign::kRight},
           {"Connections", 90, ColumnAlign::kRight},
           {"Last Used", 150}},
          {{"web-browser", "browser.exe", "48.2 MB", "1,318", "2026-12-17 12:58:10"},
           {"application-x-executable", "updater.exe", "22.9 MB", "14", "2026-12-17 12:40:02"},
           {"mail-send-receive", "mailer.exe", "6.1 MB", "212", "2026-12-17 12:57:44"},
           {"utilities-terminal", "shell.exe", "1.4 MB", "9", "2026-12-17 11:12:35"},
           {"folder-remote", "sync.exe", "820 KB", "77", "2026-12-17 12:55:01"}}};
}

Table AlertsTable() {
  return {{{"Date/Time", 160}, {"Severity", 66}, {"Type", 100}, {"Description", 260}},
          {{"dialog-warning", "2026-12-17 09:14:02", "High", "Port scan", "Port Scan Attacker: 203.0.113.7"},
           {"dialog-warning", "2026-12-17 10:02:51", "High", "TCP SYN flood",
            "DOS Attack - TCP flood from 198.51.100.23"},
           {"dialog-information", "2026-12-17 10:40:19", "Medium", "Packet rule",
            "Denied by Network Control Rule 4"},
           {"dialog-information", "2026-12-17 11:05:33", "Low", "Application", "Refused: C:\\Tools\\p2p.exe"},
           {"dialog-warning", "2026-12-17 12:31:47", "High", "ICMP flood",
            "DOS Attack - ICMP flood from 192.0.2.50"}}};
}

Table AppRulesTable() {
  return {{{"Application", 150}, {"Response", 70}, {"Address", 120}, {"Ports", 80}, {"Protocols", 110}},
          {{"web-browser", "browser.exe", "Allow", "Any", "80, 443", "TCP out"},
           {"mail-send-receive", "mailer.exe", "Allow", "10.0.0.2", "993, 587", "TCP out"},
           {"application-x-executable", "svchost.exe", "Allow", "Local Zone", "Any", "UDP in, UDP out"},
           {"application-x-executable", "p2p.exe", "Deny", "Any", "Any", "All"}}};
}

Table NetRulesTable() {
  return {{{"Protocol", 70},
           {"Action", 80},
           {"Direction", 70},
           {"Source", 120},
           {"Destination", 120},
           {"Ports", 70}},
          {{"", "TCP", "Allow", "Both", "Local Zone", "Any", "Any"},
           {"", "UDP", "Allow", "Out", "Any", "10.0.0.1", "53"},
           {"", "ICMP", "Deny + Alert", "In", "Any", "Any", "-"},
           {"", "TCP", "Deny + Alert", "In", "Any", "Any", "135-139"}}};
}

// Takes the codes of kLists. The sessions table is the fallback, so "6" and an unknown code both
// give it.
Table TableFor(const std::string& code) {
  if (code == "1") return ConnectionsTable();
  if (code == "2") return AppRulesTable();
  if (code == "3") return StatisticsTable();
  if (code == "4") return NetRulesTable();
  if (code == "5") return AlertsTable();
  return SessionsTable();
}

platform::ui::DialogTemplate DemoTemplate() {
  platform::ui::DialogTemplate t;
  t.id = 118;
  t.title = "Norvane Vudizevi Zadozazo";
  t.cx = 533;
  t.cy = 369;
  t.controls = {{ControlKind::kWebView, kBrowser, "", 0, 0, 533, 369, 0}};
  // The 10 x 10 size is only provisional: Start moves each list to its place in pixels once the
  // window exists.
  for (const DemoList& list : kLists) {
    t.controls.push_back({ControlKind::kListView, list.id, "", 0, 0, 10, 10, platform::ui::kStyleSingleSel});
  }
  return t;
}

// The summary's canned data, as the program sends it.
void FillPage(platform::ui::WebView& view) {
  // Wraps the arguments in a vector for each call. The page's functions must exist by now, which
  // is why OnDocumentComplete is the caller.
  auto call = [&](const char* name, std::vector<std::string> args) { view.CallPageFunction(name, args); };
  call("RLX_fnInitializeFirewallStatus", {"1"});
  // The page takes several values in one string, with "|" between fields. These four shares add up
  // to 100.
  call("RLX_fnDrawSummTrafficNWGraph", {"62.4|28.1|3.5|6.0"});
  // Here "~" separates records and "|" the two fields in each, so this one argument holds five
  // programs, each a path and its share.
  call("RLX_fnDrawSummTrafficAppGraph",
       {"C:\\Program Files\\Browser\\browser.exe|48.2~C:\\Program Files\\Updater\\updater.exe|22.9~"
        "C:\\Program Files\\Mail\\mailer.exe|14.6~C:\\Tools\\shell.exe|6.3~C:\\Tools\\sync.exe|3.1"});
  call("RLX_fnSummaryContentAlerts", {"5"});
  call("RLX_fnChangeHighlightAlertCont",
       {"<b>Port Scan Attacker:</b> 203.0.113.7 <br><b>Scanned Ports:</b> 21, 22, 23"});
  call("RLX_fnChangeHighlightAlertCont", {"<b>DOS Attack</b> - TCP flood 912 packets for 20 seconds"});
  call("RLX_fnChangeHighlightAlertCont", {"<b>DOS Attack</b> - ICMP flood 540 packets for 20 seconds"});
  // Two adapters separated by "~", with five fields each; the literals are joined by the compiler,
  // so the line breaks fall inside records without adding anything.
  call("RLX_fnDefAdptrDisp",
       {"Intel(R) PRO/1000 Network Connection|10.0.0.12|255.255.255.0|Ethernet Adapter|"
        "00-0C-29-3A-B1-07~Wireless LAN Adapter|192.168.1.23|255.255.255.0|Ethernet Adapter|"
        "00-1B-77-5E-02-9C"});
  call("RLX_fnHWdataDisp", {"Windows XP (5.1.2600)|2|Pentium Pro or Pentium II|612|1024|1710|2462"});
  call("RLX_fnChangeHighlightNewsCont",
       {"<b>Version 1.1 is out.</b> Faster start-up and a clearer alert list. "
        "<a href=\"https://www.norvane.example/news/\">Read more</a><p><i>Tip:</i> let the learning wizards "
        "build rules for your everyday programs.</p>"});
  // One string of 16 values, told apart by position alone, so adding or dropping one shifts the
  // meaning of those after it.
  call("RLX_fnCfgMiscSetInitialValues", {"50|20|50|20|50|20|50|5|120|1|1|20|60|0|1|1"});
  // The record itself ends with "^", unlike the "~" lists above, where the separator stands only
  // between records.
  call("RLX_fnSetApplicationInfoCnts",
       {"1", "2", "C:\\Program Files\\Browser\\browser.exe|12.0.1.4|Browser Makers Ltd.|Low|Web browser^"});
  call("RLX_fnSetApplicationInfoCnts", {"0", "1",
                                        "C:\\Program Files\\Updater\\updater.exe|3.2|Updater Inc.|Low|"
                                        "Keeps programs up to date^"});
  call("RLX_fnSetAlertLargeDescr",
       {"<b>High TCP SYN flood</b><br><b>Source:</b> 198.51.100.23:4410 <br><b>Destination:</b>10.0.0.12:80 "
        "<br><b>Reason:</b> Network Control Rule 3."});
}

// The script of a user's click on the navigation that opens `view`.
std::string ClickScript(const std::string& view) {
  // The sessions view is reached in two steps: the activity item is clicked first, then the
  // sessions button within that view.
  if (view == "sessions") {
    return "document.querySelector('.navItem[data-view=\"activity\"]').click();"
           "document.getElementById('activitySessions').click();";
  }
  // A name that matches no navigation item leaves n null, and the script then does nothing, so a
  // mistyped --view keeps the page on its first view.
  return "var n = document.querySelector('.navItem[data-view=\"" + view + "\"]'); if (n) n.click();";
}

// The window behind the demo. Start creates it, connects the page's calls and fills the lists; the
// page's load then triggers FillPage, and from there the page drives the window through
// window.external. main() follows the progress through loaded and drawn.
class MainPageDemo : public CDialog {
 public:
  explicit MainPageDemo(CExternalDispatch& external) : CDialog(DemoTemplate()), external_(external) {}
  // The registered handlers capture this object, and the dispatch lives longer than it, so they
  // must be taken out before it goes.
  ~MainPageDemo() override { external_.Unregister(this); }

  // The order matters: Create runs OnInitDialog, which binds the lists used below, and the
  // handlers are registered before the page is loaded, so that calls made while it loads find
  // them. Returns false when the window or the page cannot be started.
  bool Start(const std::string& page) {
    if (!Create(nullptr)) return false;
    external_.SetMainDialog(this);
    // Gives every known method a handler that prints the call, so that calls the demo does not act
    // on can still be seen.
    for (const ExternalMethod& method : ExternalMethodNames()) {
      external_.Register(this, method.id, [this, &method](const ExternalArgs& args) { Print(method, args); });
    }
    external_.Register(this, kIdChangeCtrlType, [this](const ExternalArgs& args) {
      // Prints the call itself, as the general handler would. The name comes from the first entry
      // of the method table, so it is right only while that entry is the one with id 1.
      Print(ExternalMethodNames().front(), args);
      for (std::size_t i = 0; i < std::size(kLists); ++i) {
        // Shows the list whose code was asked for and hides the others in the same pass; "5" shows
        // the alerts, and a code not in kLists hides all six. A call without an argument makes
        // at() throw.
        lists_[i].list()->Show(args.strings.at(0) == kLists[i].code);
      }
    });
    // Not printed: main() has the page make this call merely as a signal that it has drawn.
    external_.Register(this, kIdDoEvents, [this](const ExternalArgs&) { drawn = true; });
    // The rectangle holds edges, not a size: left and top 60, right 860, bottom 660.
    Move(Rect{60, 60, 60 + kWidth, 60 + kHeight});
    for (std::size_t i = 0; i < std::size(kLists); ++i) {
      platform::ui::ListView* list = lists_[i].list();
      // The list area of the main window; the sessions list 70 taller.
      const int bottom = kHeight - 110 + (kLists[i].id == 1285 ? 70 : 0);
      // With the 800 x 600 window the lists span 180 to 780 across and 140 to 490 down, thus 600 x
      // 350; the sessions list reaches 560 and is 420 high.
      list->Move(Rect{180, 140, kWidth - 20, bottom});
      // All lists start hidden; one appears when the page calls ChangeCtrlType.
      list->Show(false);
      Fill(*list, TableFor(kLists[i].code));
    }
    // Selected only after Fill, since the rows must exist: the first connection here, and the
    // second alert below.
    lists_[0].SelectItem(0, TRUE);
    lists_[4].SelectItem(1, TRUE);
    Show(true);
    // Loading comes last, when the handlers and lists that the page's calls reach are in place.
    browser_.Bind(*this, kBrowser);
    return LoadPage(this, &browser_, page) != FALSE;
  }

  platform::ui::WebView* view() { return browser_.view(); }
  // Set at the first completed document; main() waits for it before running scripts in the page.
  bool loaded = false;
  // Set by the page's fnDoEvents call; main() waits for it before taking the screenshot.
  bool drawn = false;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    // Runs during Create, after the base class's own work, so that Start can use list() without a
    // test.
    for (std::size_t i = 0; i < std::size(kLists); ++i) lists_[i].SubclassDlgItem(kLists[i].id, this);
    return TRUE;
  }
  void OnDocumentComplete(int, const std::string&) override {
    // Completion can be reported more than once; the canned data is sent only the first time.
    if (loaded) return;
    loaded = true;
    FillPage(*browser_.view());
  }

 private:
  static void Print(const ExternalMethod& method, const ExternalArgs& args) {
    std::string text = std::string("window.external.") + method.name + "(";
    // Each argument is quoted, with a comma before all but the first: arguments 1 and 2 give ("1",
    // "2").
    for (std::size_t i = 0; i < args.strings.size(); ++i)
      text += (i ? ", \"" : "\"") + args.strings[i] + "\"";
    // Only for these two ids is the numeric argument printed; for the others it is left out.
    if (method.id == 2 || method.id == 3) text += std::to_string(args.number);
    std::printf("%s)\n", text.c_str());
    // Makes each call visible at once, even when the output goes to a pipe or a file and is
    // buffered.
    std::fflush(stdout);
  }

  void Fill(platform::ui::ListView& list, const Table& table) {
    // One image list serves all six lists and grows as they are filled, so an index found for one
    // list is good for the others.
    list.SetImageList(&images_);
    int index = 0;
    for (const Column& column : table.columns)
      list.InsertColumn(index++, column.title, column.width, column.align);
    // Drawing is held back while the rows go in and turned on again at the end; both calls are
    // needed, or the list would stay undrawn.
    list.SetRedraw(false);
    int row = 0;
    for (const auto& cells : table.rows) {
      // Stays -1, meaning no image, for a row whose icon name is empty.
      int image = -1;
      if (!cells[0].empty()) {
        // Looks for an image already added under the same name, so "application-x-executable",
        // used by several rows and tables, is stored once. When the search runs to the end, image
        // equals the old count, which is the index the image appended below receives.
        image = 0;
        while (image < images_.count() && images_.source(image) != cells[0]) ++image;
        if (image == images_.count()) images_.Add(cells[0]);
      }
      // Cell 1 is the item's own text in column 0, as cell 0 is the icon.
      list.InsertItem(row, cells[1], image);
      for (std::size_t column = 2; column < cells.size(); ++column) {
        // The icon cell shifts the indices by one: "TCP" of the first connection is cells[2] and
        // goes to column 1.
        list.SetItemText(row, static_cast<int>(column - 1), cells[column]);
      }
      ++row;
    }
    list.SetRedraw(true);
  }

  // Not owned; main() declares it before the demo, so it is still there when the destructor
  // unregisters.
  CExternalDispatch& external_;
  CExplorer1 browser_;
  CStyledListCtrl lists_[std::size(kLists)];
  platform::ui::ImageList images_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string view_name;
  std::string screenshot;
  std::string page = "\\NorvanePersonalFirewall.html";
  // Reads the options in pairs of name and value. An option left last without a value is ignored,
  // an unknown one is skipped together with its value, and of repeated options the last wins.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--view") == 0) view_name = argv[i + 1];
    if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];
    if (std::strcmp(argv[i], "--page") == 0) page = argv[i + 1];
  }
  if (!platform::ui::InitUi()) {
    std::fprintf(stderr, "rlx_main_page_demo: cannot open a display\n");
    return 1;
  }
  // The page host writes the per-user browser options into the prefix.
  std::string error;
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) {
    std::fprintf(stderr, "rlx_main_page_demo: %s\n", error.c_str());
    return 1;
  }
  // The resources must be in place before Start loads a page from them.
  platform::res::InstallResources(ConsoleResourceBundle());
  CExternalDispatch external;
  external.Install();
  MainPageDemo demo(external);
  if (!demo.Start(page)) return 1;
  int result = 0;
  // Posted rather than run here, so that it starts once the loop below is turning; the waits
  // inside it are nested loops. It uses main()'s locals by reference, which holds because main()
  // stays in that loop meanwhile.
  platform::ui::PostTask(demo.hwnd(), [&] {
    // Closing the window also ends this wait, and the second test then leaves before the page is
    // touched.
    if (!platform::ui::RunLoopUntil([&] { return demo.loaded || !demo.exists(); }) || !demo.exists()) return;
    // Runs after FillPage, so the view is opened on a page that already has its data.
    if (!view_name.empty()) platform::ui::gtk::RunPageScriptForTest(*demo.view(), ClickScript(view_name));
    // The page answers once it has drawn two frames after the calls above.
    platform::ui::gtk::RunPageScriptForTest(
        *demo.view(),
        "requestAnimationFrame(function () { requestAnimationFrame(function () { "
        "window.external.fnDoEvents(); }); });");
    // Without --screenshot the demo stays open for use until the user closes it.
    if (screenshot.empty()) return;
    platform::ui::RunLoopUntil([&] { return demo.drawn; });
    // The web process has drawn; give the window a moment to show it (a
    // timer keeps the loop turning meanwhile).
    const auto shown = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    platform::ui::SetTimer(demo.hwnd(), 1, 100);
    platform::ui::RunLoopUntil([&] { return std::chrono::steady_clock::now() >= shown; });
    platform::ui::KillTimer(demo.hwnd(), 1);
    // Taken before DestroyWindow, as it needs the window still on display.
    const platform::ui::gtk::Snapshot shot = platform::ui::gtk::SnapshotForTest(demo, screenshot);
    std::printf("saved %s (%d x %d)\n", screenshot.c_str(), shot.width, shot.height);
    // A width of 0 counts as a failed snapshot and gives exit code 1.
    result = shot.width > 0 ? 0 : 1;
    // Destroying the window is also what ends the outer loop, so the program finishes by itself
    // after a screenshot.
    demo.DestroyWindow();
  });
  // Ends when the window is closed (or the screenshot is taken).
  platform::ui::RunLoopUntil([&] { return !demo.exists() || !demo.visible(); });
  // The loop also ends when the window is merely hidden; it then still exists and is destroyed
  // here, before the toolkit is shut down.
  if (demo.exists()) demo.DestroyWindow();
  platform::ui::ShutdownUi();
  return result;
}
