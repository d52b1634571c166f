/*
 * Fills the whole dialog with one web view; OnInitDialog binds m_browser to that control after the
 * base class has run, and only then loads the page into it.
 */
#include "console/dialogs/dlg_about.h"

#include "console/pagehost/page_calls.h"

namespace {

platform::ui::DialogTemplate AboutTemplate() {
  platform::ui::DialogTemplate t;
  t.id = CDlgAbout::IDD;
  t.title = "About";
  t.cx = 353;
  t.cy = 150;
  t.controls = {{platform::ui::ControlKind::kWebView, CDlgAbout::IDC_BROWSER, "", 0, 0, 353, 150, 0}};
  return t;
}

}  // namespace

CDlgAbout::CDlgAbout() : CDialog(AboutTemplate()) {}

bool CDlgAbout::OnInitDialog() {
  CDialog::OnInitDialog();
  m_browser.Bind(*this, IDC_BROWSER);
  LoadPage(this, &m_browser, "\\AboutWindow.html");
  return TRUE;
}
