/*
 * Turns section numbers into topic names and loads the named page into a web view. ShowTopic
 * creates the window when there is none, which binds the view in OnInitDialog, and calls Show and
 * Activate only after the page has loaded. OpenTopic adds an error box for a failure. Closing only
 * hides the window, so later topics reuse it.
 */
#include "console/main/help_window.h"

#include "console/framework/product.h"
#include "console/pagehost/page_calls.h"
#include "platform/ui/message_box.h"

namespace {

platform::ui::DialogTemplate HelpTemplate() {
  platform::ui::DialogTemplate t;
  t.id = CDlgHelp::IDD;
  t.title = std::string(kProductCaption) + " Help";
  t.cx = 360;
  t.cy = 300;
  t.resizable = true;
  // Like the desktop's help viewer, usable beside a modal dialog that sent
  // the user to a topic (an editor, the crash report).
  t.apart_from_modal = true;
  t.controls = {{platform::ui::ControlKind::kWebView, CDlgHelp::IDC_BROWSER, "", 0, 0, 360, 300, 0}};
  return t;
}

}  // namespace

// The numbers are compared as text: "2" and "3" give the alerts page, "2" and "9" give "" with
// *wrong_section false, and section "7" gives "" with it true. The pointer is written on every
// call, so it must not be null.
std::string HelpTopicFor(const std::string& section, const std::string& subsection, bool* wrong_section) {
  *wrong_section = false;
  if (section == "0") return "Firewall Basics.html";
  if (section == "1") return "Firewall Summary.html";
  if (section == "2") {
    if (subsection == "1") return "Firewall Reports.html";
    if (subsection == "2") return "Statistics.html";
    if (subsection == "3") return "Alerts.html";
    return "";
  }
  if (section == "3") {
    if (subsection == "1") return "Firewall Configuration.html";
    if (subsection == "2") return "Application  Control  Rule  Attributes.html";
    if (subsection == "3") return "Network  Control Rule.html";
    if (subsection == "4") return "Advanced Configuration  settings.html";
    return "";
  }
  if (section == "4") return "About.html";
  *wrong_section = true;
  return "";
}

CDlgHelp::CDlgHelp() : CDialog(HelpTemplate()) {}

bool CDlgHelp::OnInitDialog() {
  CDialog::OnInitDialog();
  browser_.Bind(*this, IDC_BROWSER);
  return true;
}

void CDlgHelp::OnSize(int width, int height) {
  if (platform::ui::WebView* view = browser_.view()) view->Move(platform::ui::Rect{0, 0, width, height});
}

bool CDlgHelp::PreTranslateKey(int vk) {
  if (vk != platform::ui::kVkEscape) return false;
  OnCancel();
  return true;
}

bool CDlgHelp::ShowTopic(const std::string& topic) {
  if (!exists() && !Create(nullptr)) return false;
  // Set before the load, so page() names the requested topic even when LoadPage fails.
  page_ = "help/" + (topic.empty() ? std::string(kDefaultHelpTopic) : topic);
  if (!LoadPage(this, &browser_, page_)) return false;
  Show(true);
  Activate();
  return true;
}

void CDlgHelp::OpenTopic(platform::ui::Hwnd owner, const std::string& topic) {
  if (!ShowTopic(topic)) {
    platform::ui::MessageBox(owner, "The help page " + topic + " could not be shown.", kProductCaption,
                             platform::ui::kMbOk | platform::ui::kMbIconError);
  }
}

CScopedHelpWindow::CScopedHelpWindow() {
  // The opener captures this, so the object must stay in place while it is installed.
  SetPageHelpOpener([this](const std::string& topic) { window_.OpenTopic(platform::ui::kNoWindow, topic); });
}

// Runs before window_ is destroyed, so the opener cannot reach a dead window.
CScopedHelpWindow::~CScopedHelpWindow() { SetPageHelpOpener({}); }
