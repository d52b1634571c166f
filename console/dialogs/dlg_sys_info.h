// CDlgSysInfo: the modal "System Information" dialog (template 133): the
// console's version and build time, the system's version, the processors,
// the memory and a table of the computer's IPv4 addresses. Every text is
// built to its content's size. The main dialog shows it on command 57664.
// UI thread only.
#pragma once

#include <optional>
#include <string>

#include "console/controls/styled_list_ctrl.h"
#include "console/framework/dialog.h"
#include "platform/system/system_facts.h"

class CDlgSysInfo : public CDialog {
 public:
  enum {
    IDD = 133,
    IDC_VERSION = 1195,
    IDC_BUILD = 1196,
    IDC_WINDOWS = 1197,
    IDC_PROCESSORS = 1198,
    IDC_PHYSICAL = 1199,
    IDC_VIRTUAL = 1200,
    IDC_ADDRESSES = 1201,
  };

  // The host's facts, read when the dialog opens.
  CDlgSysInfo();
  // Given facts (a test's computer).
  explicit CDlgSysInfo(const platform::SystemFacts& facts);

  // The "Windows version" text of `facts`: the name, then the version
  // with the build number in hexadecimal, "Windows XP (5.1.0xa28)".
  static std::string WindowsVersionText(const platform::SystemFacts& facts);

  CAutoSizeListCtrl& address_list() { return addresses_; }

 protected:
  bool OnInitDialog() override;

 private:
  std::optional<platform::SystemFacts> facts_;
  CAutoSizeListCtrl addresses_;
};
