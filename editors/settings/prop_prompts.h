// CPropPrompts: the "Prompts" page of the Settings sheet (template 129).
// It edits the AppCtrl values of the application prompt: which kinds of
// connection are prompted for, how many prompts wait and for how long, how
// a prompt draws attention, failing on low memory and the daily connection
// log. Apply stores them, hands the prompt settings to the application
// object, switches the daily log and tells the engine (settings values).
#pragma once

#include <array>
#include <cstdint>

#include "editors/settings/settings_page.h"

class CPropPrompts : public CSettingsPage {
 public:
  enum {
    IDD = 129,
    IDC_TCP_OUT = 1005,
    IDC_TCP_IN = 1006,
    IDC_UDP_OUT = 1007,
    IDC_UDP_IN = 1008,
    IDC_MAX_NUM = 1013,
    IDC_MAX_NUM_SPIN = 1014,
    IDC_MAX_WAIT = 1015,
    IDC_MAX_WAIT_SPIN = 1016,
    IDC_FAIL_LOW_MEM = 1017,
    IDC_MAX_APP_WAIT = 1019,
    IDC_MAX_APP_WAIT_SPIN = 1021,
    IDC_BEEP = 1145,
    IDC_FLASH = 1146,
    IDC_FOCUS = 1147,
    IDC_ON_TOP = 1148,
    IDC_LOG_FILE = 1203,
  };
  // What the edits accept (their spins step within narrower ranges).
  static constexpr unsigned kMaxMaxNum = 250;
  static constexpr unsigned kMaxMaxWait = 86400;
  static constexpr unsigned kMaxMaxAppWait = 600;

  explicit CPropPrompts(const ConfigNotify& notify);

  int FailLowMem = 1;
  int TcpIn = 1;
  int TcpOut = 1;
  int UdpIn = 1;
  int UdpOut = 1;
  unsigned MaxNum = 20;
  unsigned MaxWait = 120;
  int Beep = 1;
  int Flash = 1;
  int Focus = 0;
  int OnTop = 1;
  unsigned MaxAppWait = 60;
  int LogFile = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  bool WriteChanges() override;
  // Writes the values the user changed since the page read them to AppCtrl
  // as one commit; false when the key could not be created or a value not
  // written (then nothing is stored).
  virtual bool StoreValues();

 private:
  struct StoredValue {
    const char* name;
    std::uint32_t value;
  };
  // The thirteen AppCtrl values as the page holds them, in storing order.
  std::array<StoredValue, 13> Values() const;
  // The values as read when the page was shown, or as last stored by it:
  // an Apply writes only the ones that differ, so that a value another
  // editor stored meanwhile is not undone.
  std::array<StoredValue, 13> read_{};
};
