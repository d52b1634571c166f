/*
 * Fills a dialog once, as it opens, with facts about the computer and the program, and does not
 * refresh them afterwards. The facts come from facts_ when the constructor was given some and
 * otherwise from the host; CSystemInfo turns them into the processor and memory texts, and
 * WindowsVersionText into the system's. The address list is separate: it is read from the current
 * network tables even when facts were given.
 */
#include "console/dialogs/dlg_sys_info.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/util/ipv4_text.h"
#include "core/util/system_info.h"
#include "platform/net/net_tables.h"
#include "platform/res/format_text.h"
#include "platform/res/resource_bundle.h"

namespace {

// The string-table formats of the six texts ("%1", "%2" replaced in order)
// and the address list's column titles.
constexpr std::uint32_t kIdsVersionFormat = 57752;
constexpr std::uint32_t kIdsBuiltFormat = 57753;
constexpr std::uint32_t kIdsWindowsFormat = 57754;
constexpr std::uint32_t kIdsProcessorsFormat = 57755;
constexpr std::uint32_t kIdsPhysicalMemoryFormat = 57756;
constexpr std::uint32_t kIdsVirtualMemoryFormat = 57757;
constexpr std::uint32_t kIdsColumnIpAddress = 57758;
constexpr std::uint32_t kIdsColumnSubnetAddress = 57759;
constexpr std::uint32_t kIdsColumnBroadcastAddress = 57760;

platform::ui::DialogTemplate SysInfoTemplate() {
  using platform::ui::ControlKind;
  platform::ui::DialogTemplate t;
  t.id = CDlgSysInfo::IDD;
  t.title = "System Information";
  t.cx = 231;
  t.cy = 187;
  // The texts start empty, as each is put together from a string-table format in OnInitDialog.
  t.controls = {{ControlKind::kStatic, CDlgSysInfo::IDC_VERSION, "", 7, 7, 217, 8, 0},
                {ControlKind::kStatic, CDlgSysInfo::IDC_BUILD, "", 23, 19, 201, 8, 0},
                {ControlKind::kStatic, CDlgSysInfo::IDC_WINDOWS, "", 7, 31, 217, 8, 0},
                {ControlKind::kStatic, CDlgSysInfo::IDC_PROCESSORS, "", 23, 43, 201, 8, 0},
                {ControlKind::kStatic, CDlgSysInfo::IDC_PHYSICAL, "", 7, 55, 217, 8, 0},
                {ControlKind::kStatic, CDlgSysInfo::IDC_VIRTUAL, "", 7, 67, 217, 8, 0},
                {ControlKind::kListView, CDlgSysInfo::IDC_ADDRESSES, "", 7, 86, 217, 70, 0},
                {ControlKind::kButton, platform::ui::kIdOk, "OK", 90, 166, 50, 14, 0}};
  return t;
}

// Lower-case digits without a prefix; the caller writes the "0x". A 32-bit value has at most 8
// digits, so the buffer has room to spare.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

}  // namespace

// Leaves facts_ empty, which tells OnInitDialog to ask the host.
CDlgSysInfo::CDlgSysInfo() : CDialog(SysInfoTemplate()) {}

CDlgSysInfo::CDlgSysInfo(const platform::SystemFacts& facts) : CDialog(SysInfoTemplate()), facts_(facts) {}

// Only the build number is in hexadecimal: major 6, minor 1 and build 7601 end the text with
// "(6.1.0x1db1)".
std::string CDlgSysInfo::WindowsVersionText(const platform::SystemFacts& facts) {
  return SystemName(facts.os_platform, facts.os_major, facts.os_minor) + " (" + std::to_string(facts.os_major) +
         "." + std::to_string(facts.os_minor) + ".0x" + Hex(facts.os_build) + ")";
}

bool CDlgSysInfo::OnInitDialog() {
  CDialog::OnInitDialog();
  const platform::SystemFacts facts = facts_ ? *facts_ : platform::HostSystemFacts();
  const CSystemInfo info(facts);
  using platform::res::FormatText;
  using platform::res::LoadString;
  // Pairs each control with its finished text. The arguments follow the order of the format's
  // placeholders, so the available memory is %1 and the total %2; swapping them would still
  // compile and show wrong figures. __DATE__ and __TIME__ give the moment this source file was
  // compiled, which need not be when the rest of the program was.
  const struct {
    int id;
    std::string text;
  } texts[] = {
      {IDC_VERSION,
       FormatText(LoadString(kIdsVersionFormat), {platform::res::ProgramVersion().file_version_text})},
      {IDC_BUILD, FormatText(LoadString(kIdsBuiltFormat), {__DATE__, __TIME__})},
      {IDC_WINDOWS, FormatText(LoadString(kIdsWindowsFormat), {WindowsVersionText(facts)})},
      {IDC_PROCESSORS,
       FormatText(LoadString(kIdsProcessorsFormat), {info.processor_count(), info.processor_type()})},
      {IDC_PHYSICAL, FormatText(LoadString(kIdsPhysicalMemoryFormat),
                                {info.available_physical_mb(), info.total_physical_mb()})},
      {IDC_VIRTUAL, FormatText(LoadString(kIdsVirtualMemoryFormat),
                               {info.available_page_file_mb(), info.total_page_file_mb()})},
  };
  for (const auto& entry : texts) {
    // A control that is not there is passed over and the other texts are still set.
    if (auto* control = GetDlgItem(entry.id)) control->SetText(entry.text);
  }

  addresses_.SubclassDlgItem(IDC_ADDRESSES, this);
  platform::ui::ListView* list = addresses_.list();
  // The texts are already in place, so without the list the dialog still opens with them.
  if (list == nullptr) return TRUE;
  // Using the current column count as the position appends each column, so the order here decides
  // that the mask cell is 1 and the broadcast cell 2 below.
  for (std::uint32_t id : {kIdsColumnIpAddress, kIdsColumnSubnetAddress, kIdsColumnBroadcastAddress})
    list->InsertColumn(list->column_count(), LoadString(id), 60);
  list->FitAllColumns();
  // Every address of the table, however many, in address order.
  std::vector<platform::NetAdapter> adapters = platform::CurrentNetTables().Adapters();
  std::sort(adapters.begin(), adapters.end(),
            [](const platform::NetAdapter& a, const platform::NetAdapter& b) { return a.address < b.address; });
  for (const platform::NetAdapter& adapter : adapters) {
    // An entry with address 0 has no IPv4 address to show, so it gets no row.
    if (adapter.address == 0) continue;
    // Appending at the current count keeps the sorted order, and the returned row receives the
    // other two cells.
    const int row = list->InsertItem(list->item_count(), FormatIpAddress(adapter.address));
    list->SetItemText(row, 1, FormatIpAddress(adapter.mask));
    // Each row shows the limited broadcast address, a constant that does not depend on the
    // adapter's address or mask.
    list->SetItemText(row, 2, "255.255.255.255");
  }
  return TRUE;
}
