/*
 * Takes a wizard page from its template to a filled HTML face. Making the window binds the web
 * view and starts the load; the first finished document gives the script object, and OnPageBound
 * runs before FillPage so that a derived page has its functions when it fills. WriteLearnStep
 * stands apart and records a step number in the registry.
 */
#include "editors/wizard/wiz_html_page.h"

#include "core/config/config_keys.h"
#include "core/util/registry_values.h"
#include "editors/wizard/dlg_wizard.h"
#include "platform/registry/reg_key.h"

namespace ui = platform::ui;

ui::DialogTemplate WizPageTemplate(int id, int browser_id, std::vector<ui::ControlTemplate> controls) {
  ui::DialogTemplate t;
  t.id = id;
  t.cx = 389;
  t.cy = 231;
  t.caption = false;
  t.controls.push_back({ui::ControlKind::kWebView, browser_id, "", 0, 0, 389, 231, 0});
  for (auto& control : controls) t.controls.push_back(std::move(control));
  return t;
}

CWizHtmlPage::CWizHtmlPage(CDlgWizard& sheet, ui::DialogTemplate dialog_template, std::string page_file,
                           int browser_id)
    : CWizPage(std::move(dialog_template)), sheet_(sheet), page_file_(std::move(page_file)), browser_id_(browser_id) {}

bool CWizHtmlPage::OnInitDialog() {
  CWizPage::OnInitDialog();
  m_script = PageScript{};
  if (m_browser.Bind(*this, browser_id_)) LoadPage(this, &m_browser, "\\" + page_file_);
  return TRUE;
}

void CWizHtmlPage::OnSize(int width, int height) {
  // Only the web view follows the window's size; the native controls keep their template places.
  if (ui::WebView* view = m_browser.view()) view->Move(ui::Rect{0, 0, width, height});
}

void CWizHtmlPage::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  // The page is bound at its first DocumentComplete; a later one is the
  // page loaded anew after its web process ended, an empty document that
  // gets the page's current values again.
  if (!m_script) {
    PageScript script;
    // With no script the page stays unbound and unfilled, and the next finished document tries
    // again.
    if (!GetPageScript(&script, m_browser)) return;
    m_script = script;
    OnPageBound();
  }
  FillPage();
}

bool CWizHtmlPage::face_painted() const {
  const platform::ui::WebView* view = m_browser.view();
  // A page without a web view has nothing to wait for and counts as painted.
  return view == nullptr || view->document_painted();
}

void CWizHtmlPage::OnDocumentPainted(int /*browser_id*/, const std::string& /*url*/) { sheet_.PagePainted(*this); }

void CWizHtmlPage::DestroyWindow() {
  // Dropped so that a window made later binds to its own document and not to the old script.
  m_script = PageScript{};
  CWizPage::DestroyWindow();
}

void WriteLearnStep(std::uint32_t step) {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyWrite, &key) !=
      platform::kSuccess) {
    return;
  }
  WriteRegDword(key, "LearnStep", step);
}
