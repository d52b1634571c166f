// Shows the alerts list and the sessions list on the GTK backend, filled
// from the stand-in engines running inside this program: alerts of every
// kind queued at the network engine and polled by the list, sessions from
// the host's own TCP and UDP sockets through the connection-state thread,
// with the names the host's resolver finds. Clicking an alert prints its
// details. Ends when the window is closed.
//
// Run it in a prefix of its own (RLX_PREFIX=...), since it serves the
// engines' devices there.
#include <cstdio>
#include <filesystem>
#include <string>

#include "console/controls/alert_list_ctrl.h"
#include "console/controls/conn_table_list.h"
#include "console/framework/dialog.h"
#include "core/monitor/conn_table_sessions.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/network_engine_device.h"
#include "core/wire/window_messages.h"
#include "platform/fs/path_map.h"
#include "platform/fs/prefix.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/timers.h"
#include "resources/console_resources.h"
#include "sim/engines.h"

namespace {

constexpr int kAlertList = 1265;
constexpr int kSessionsList = 1285;
// This is the timer's id, not its period, which is given to SetTimer.
constexpr std::uintptr_t kPollTimer = 100;

// main() executes these in order before it creates the dialog, so they precede the first
// PollAlerts in OnInitDialog.
const char* const kScenario[] = {
    "alert packet proto=tcp src=203.0.113.9 dst=192.168.1.10 sport=4444 dport=12345 dir=in action=deny flags=0x02",
    "alert packet proto=udp src=198.51.100.7 dst=192.168.1.10 sport=53 dport=31337 dir=in action=deny",
    "alert packet proto=icmp src=192.0.2.44 dst=192.168.1.10 sport=770 dir=out action=allow",
    "alert scan proto=tcp src=203.0.113.77 ports=21,22,23,25,80,110,139,443",
    "alert flood type=syn emergency=1 attackers=198.51.100.1,198.51.100.2,198.51.100.3 packets=4200 seconds=3",
    "alert packet proto=tcp src=192.0.2.15 dst=192.168.1.10 sport=40312 dport=80 dir=in action=allow",
    "alert scan proto=udp src=10.0.0.9 ports=53,137,138",
    "alert flood type=udp attackers=192.0.2.200 packets=900 seconds=2",
};

// Takes the place of the page beside the list: what the list reports goes to standard output.
class DemoOwner : public CAlertListOwner {
 public:
  void SetAlertDescription(const std::string& text) override {
    if (!text.empty()) std::printf("description: %s\n", text.c_str());
  }
  void SetAlertCount(int count) override {
    // The alerts are polled every second, so a count is printed only when it differs from the last
    // one.
    if (count != shown_) std::printf("alerts: %d\n", count);
    shown_ = count;
  }
  void HighlightAlertContent(const std::string&) override {}

 private:
  // Starts at a value no count has, so that the first report is printed even when it is 0.
  int shown_ = -1;
};

platform::ui::DialogTemplate DemoTemplate() {
  platform::ui::DialogTemplate t;
  t.title = "Alerts and sessions";
  t.cx = 500;
  t.cy = 330;
  t.visible = true;
  t.controls = {
      {platform::ui::ControlKind::kStatic, 1, "Alerts", 6, 4, 200, 10, 0},
      {platform::ui::ControlKind::kListView, kAlertList, "", 6, 16, 488, 140, platform::ui::kStyleSingleSel},
      {platform::ui::ControlKind::kStatic, 2, "Sessions", 6, 164, 200, 10, 0},
      {platform::ui::ControlKind::kListView, kSessionsList, "", 6, 176, 488, 148, 0}};
  return t;
}

// Alerts are pulled: a timer has the list poll the engine. Sessions are pushed: sessions_ works in
// the background and WM_SESSIONS_READY tells the dialog to refill the list from it.
class DemoDialog : public CDialog {
 public:
  DemoDialog(CInspectDevice* device)
      : CDialog(DemoTemplate()), alerts_(&owner_, "C:\\Logs\\", device), sessions_(device) {}

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    // Set before sessions_.Start(), so that anything posted to the main dialog already has this
    // window to go to.
    SetMainDialogWindow(hwnd());
    alerts_.SubclassDlgItem(kAlertList, this);
    alerts_.Init();
    sessions_list_.SubclassDlgItem(kSessionsList, this);
    sessions_list_.Init();
    // Polls once at once; the timer's first tick comes only a second later.
    alerts_.PollAlerts();
    platform::ui::SetTimer(hwnd(), kPollTimer, 1000);
    sessions_.Start();
    sessions_.SetRunning(true);
    return TRUE;
  }
  // The close box ends the program.
  void OnCancel() override { DestroyWindow(); }
  void OnTimer(std::uintptr_t id) override {
    if (id == kPollTimer) alerts_.PollAlerts();
  }
  platform::ui::LResult WindowProc(platform::ui::Message& message) override {
    // Answered here and not passed on to CDialog.
    if (message.id == WM_SESSIONS_READY) {
      sessions_list_.Fill(sessions_);
      return 1;
    }
    if (message.id == platform::ui::kWmDestroy) {
      // The session work is stopped while the window is still registered as the main dialog; only
      // then is the registration cleared and the message loop told to end. The message still goes
      // on to CDialog afterwards.
      sessions_.Stop();
      SetMainDialogWindow(platform::ui::kNoWindow);
      platform::ui::PostQuitMessage(0);
    }
    return CDialog::WindowProc(message);
  }
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override {
    if (header.id == kAlertList && header.code == platform::ui::kNmClick) {
      owner_.SetAlertDescription(alerts_.GetSelectedAlertText());
    } else if (header.id == kAlertList && header.code == platform::ui::kLvnKeyDown) {
      // The text is asked for by the key pressed, not by the current selection as for a click. The
      // cast holds only because the code was checked above: a key notification begins with the
      // plain header.
      owner_.SetAlertDescription(
          alerts_.GetAdjacentAlertText(reinterpret_cast<const platform::ui::KeyDownNotify&>(header).vk));
    }
    return CDialog::OnNotify(header);
  }

 private:
  // Declared before alerts_, which receives its address: members are built in this order and
  // destroyed in reverse, so the owner outlives the list.
  DemoOwner owner_;
  CAlertListCtrl alerts_;
  CConnTableList sessions_list_;
  CConnTableSessions sessions_;
};

}  // namespace

int main() {
  // The printed descriptions show as they come.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!platform::ui::InitUi()) {
    std::fprintf(stderr, "rlx_alert_lists_demo: cannot open a display\n");
    return 1;
  }
  std::string error;
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) {
    std::fprintf(stderr, "rlx_alert_lists_demo: %s\n", error.c_str());
    return 1;
  }
  // The dialog hands this folder to the alert list, so it is made first, and after EnsurePrefix
  // since the path is mapped to the host's. A folder that already exists is no error.
  std::filesystem::create_directories(platform::HostPathOf("C:\\Logs"));
  platform::res::InstallResources(ConsoleResourceBundle());
  sim::Engines engines;
  if (engines.Start({}, &error) != platform::kSuccess) {
    std::fprintf(stderr, "rlx_alert_lists_demo: %s\n", error.c_str());
    return 1;
  }
  for (const char* line : kScenario) engines.Execute(line);
  // The order of these locals matters at the end: the dialog is destroyed first, then the device
  // it points to, then the engines.
  CInspectDevice device(kInspectDeviceName);
  DemoDialog dialog(&device);
  if (!dialog.Create()) return 1;
  // Returns once the dialog's destruction has posted the quit message; the code posted there, 0,
  // becomes the exit code.
  const int result = platform::ui::RunMessageLoop();
  return result;
}
