/*
 * Turns web view notifications into the CDialog hooks, or into the failure box for a script error.
 */
#include "console/framework/dialog.h"

#include "console/framework/page_call_failure.h"

platform::ui::LResult CDialog::OnNotify(const platform::ui::NotifyHeader& header) {
  // The url is read only under the two document codes.
  const auto& record = reinterpret_cast<const platform::ui::WebViewNotify&>(header);
  if (header.code == platform::ui::kWvnDocumentComplete) {
    OnDocumentComplete(header.id, record.url);
  } else if (header.code == platform::ui::kWvnDocumentPainted) {
    OnDocumentPainted(header.id, record.url);
  } else if (header.code == platform::ui::kWvnScriptError) {
    ReportPageCallFailure();
  }
  return 0;
}
