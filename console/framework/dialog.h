// The base of the console's dialogs: the toolkit's dialog with the hooks the
// console's HTML dialogs are written in. A web view of the dialog reports
// its loaded document through OnDocumentComplete; a page function that
// failed is reported to the user once per function and page.
#pragma once

#include <string>

#include "console/framework/bool.h"
#include "platform/ui/dialog.h"
#include "platform/ui/web_view.h"

class CDialog : public platform::ui::Dialog {
 public:
  using platform::ui::Dialog::Dialog;

 protected:
  // A web view of this dialog has loaded the document at `url`.
  virtual void OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {}
  // That document has been drawn on screen for the first time.
  virtual void OnDocumentPainted(int /*browser_id*/, const std::string& /*url*/) {}
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override;
};
