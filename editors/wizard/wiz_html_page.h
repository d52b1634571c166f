// CWizHtmlPage: the common part of the wizard's pages. Each is an embedded
// child dialog whose face is one HTML page (style sheet wizard.css) in the
// template's web view, loaded when the window is made; the page script is
// taken at the first DocumentComplete of each window, and the page is filled
// at every one: a later one is the page loaded anew after its web process
// ended, an empty document that gets what the page object holds now.
#pragma once

#include <string>
#include <vector>

#include "console/pagehost/explorer.h"
#include "console/pagehost/page_calls.h"
#include "editors/wizard/wiz_sheet.h"
#include "platform/ui/dialog_template.h"

class CDlgWizard;

// A page template: child dialog `id` of 389 x 231 dialog units, the web view
// `browser_id` over all of it, then `controls`.
platform::ui::DialogTemplate WizPageTemplate(int id, int browser_id,
                                             std::vector<platform::ui::ControlTemplate> controls = {});

class CWizHtmlPage : public CWizPage {
 public:
  CWizHtmlPage(CDlgWizard& sheet, platform::ui::DialogTemplate dialog_template, std::string page_file,
               int browser_id);

  CDlgWizard& sheet() const { return sheet_; }
  CExplorer1& browser() { return m_browser; }
  bool page_bound() const { return static_cast<bool>(m_script); }
  bool face_painted() const override;

  void DestroyWindow() override;

 protected:
  bool OnInitDialog() override;
  void OnSize(int width, int height) override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  void OnDocumentPainted(int browser_id, const std::string& url) override;
  // The page script has just been taken: the page's functions are looked up.
  virtual void OnPageBound() {}
  // At every DocumentComplete once bound: the page shows what the page
  // object holds now.
  virtual void FillPage() {}

  PageScript m_script;

 private:
  CDlgWizard& sheet_;
  std::string page_file_;
  int browser_id_;
  CExplorer1 m_browser;
};

// Writes the AppCtrl value LearnStep when the key exists; a key that does
// not open leaves it as it was.
void WriteLearnStep(std::uint32_t step);
