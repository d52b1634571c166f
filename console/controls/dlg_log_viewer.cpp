/*
 * Loads the end of a log file into text_ and shows it in a modeless dialog with a read-only edit
 * box. ShowFile reads first, so a failed read leaves the earlier text and window as they were,
 * then creates the window if needed and passes the text to it through DoDataExchange.
 */
#include "console/controls/dlg_log_viewer.h"

#include <cstdint>

#include "platform/fs/file.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"

namespace {

using platform::ui::ControlKind;

// Enough for weeks of alerts; an archive near its size limit shows its
// newest part.
constexpr std::uint64_t kMaxShownBytes = 1024 * 1024;

platform::ui::DialogTemplate LogViewerTemplate() {
  platform::ui::DialogTemplate t;
  t.id = CDlgLogViewer::kIdd;
  t.title = "Alerts Log";
  t.cx = 380;
  t.cy = 240;
  t.visible = true;
  t.controls = {
      {ControlKind::kEdit, CDlgLogViewer::kIdText, "", 7, 7, 366, 207,
       platform::ui::kStyleMultiLine | platform::ui::kStyleReadOnly},
      {ControlKind::kButton, platform::ui::kIdOk, "Close", 323, 219, 50, 14, 0},
  };
  return t;
}

bool ReadTail(const std::string& path, std::string* text) {
  platform::File file;
  if (file.Open(path, platform::OpenMode::kRead) != platform::kSuccess) return false;
  std::uint64_t size = 0;
  if (file.Size(&size) != platform::kSuccess) return false;
  // A file of 1.5 MiB is read from offset 524288, so the first line shown may be cut in the
  // middle.
  const std::uint64_t from = size > kMaxShownBytes ? size - kMaxShownBytes : 0;
  if (file.Seek(static_cast<std::int64_t>(from), platform::SeekOrigin::kBegin) != platform::kSuccess) return false;
  text->assign(static_cast<std::size_t>(size - from), '\0');
  std::size_t got = 0;
  if (file.Read(text->data(), text->size(), &got) != platform::kSuccess) return false;
  // Drops the unused zero bytes when fewer were read than the size promised.
  text->resize(got);
  return true;
}

}  // namespace

CDlgLogViewer::CDlgLogViewer() : CDialog(LogViewerTemplate()) {}

void CDlgLogViewer::DoDataExchange(platform::ui::DataExchange& dx) { DdxText(dx, kIdText, text_); }

bool CDlgLogViewer::ShowFile(const std::string& path, platform::ui::Window* owner) {
  std::string text;
  if (!ReadTail(path, &text)) return false;
  text_ = std::move(text);
  // An existing window is reused; it has to exist before UpdateData can fill its edit box.
  if (!exists() && !Create(owner)) return false;
  UpdateData(false);
  Show(true);
  return true;
}
