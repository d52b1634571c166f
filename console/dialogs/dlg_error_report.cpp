/*
 * Shows the start of a text file in a read-only field from which it can be copied. RunErrorReport
 * reads the file into m_report and runs the dialog; DoDataExchange carries the text between
 * m_report and the field, and OnCommand sends the Copy and Help buttons to their handlers.
 */
#include "console/dialogs/dlg_error_report.h"

#include "console/pagehost/page_calls.h"
#include "platform/fs/file.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/data_exchange.h"

namespace {

using platform::ui::ControlKind;

platform::ui::DialogTemplate ErrorReportTemplate() {
  platform::ui::DialogTemplate t;
  t.id = CDlgErrorReport::kIdd;
  t.title = "Error Description";
  t.cx = 205;
  t.cy = 114;
  t.controls = {
      {ControlKind::kEdit, CDlgErrorReport::kIdReport, "", 7, 7, 191, 62,
       platform::ui::kStyleMultiLine | platform::ui::kStyleReadOnly},
      {ControlKind::kStatic, 0,
       "Press COPY to copy the above text to the clipboard. You can then paste the text into a bug report.", 7,
       73, 191, 16, 0},
      {ControlKind::kButton, CDlgErrorReport::kIdHelp, "&Help...", 7, 93, 50, 14, 0},
      {ControlKind::kButton, CDlgErrorReport::kIdCopy, "Copy", 91, 93, 50, 14, 0},
      {ControlKind::kButton, platform::ui::kIdOk, "OK", 148, 93, 50, 14, 0},
  };
  return t;
}

// Size of the one buffer RunErrorReport reads into; a longer file is cut after 65,536 bytes.
constexpr std::size_t kMaxReportBytes = 64 * 1024;

}  // namespace

CDlgErrorReport::CDlgErrorReport() : CDialog(ErrorReportTemplate()) {}

// One line serves both directions: UpdateData(true) in OnCopy uses it to read the field back into
// m_report.
void CDlgErrorReport::DoDataExchange(platform::ui::DataExchange& dx) { DdxText(dx, kIdReport, m_report); }

bool CDlgErrorReport::OnCommand(int id, int code, platform::ui::Hwnd control) {
  if (id == kIdCopy) {
    OnCopy();
    return true;
  }
  if (id == kIdHelp) {
    OnHelp();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

void CDlgErrorReport::OnCopy() {
  // Refreshes m_report from the field, so the clipboard gets the text as the field holds it.
  UpdateData(true);
  // Without a clipboard the report stays where it is; the user can still
  // select the text in the field.
  platform::ui::SetClipboardText(m_report);
}

void CDlgErrorReport::OnHelp() { ShowPageHelp(kErrorReportHelpTopic); }

int RunErrorReport(const std::string& host_path) {
  platform::File file;
  if (file.Open(host_path, platform::OpenMode::kRead) != platform::kSuccess) return -1;
  std::string report(kMaxReportBytes, '\0');
  std::size_t got = 0;
  if (file.Read(report.data(), report.size(), &got) != platform::kSuccess) return -1;
  // The buffer starts at full size and is cut to what was read: a 300-byte file leaves 300
  // characters. Without this the report would carry a long tail of null characters.
  report.resize(got);
  CDlgErrorReport dialog;
  dialog.m_report = report;
  return dialog.DoModal();
}
