// CFirewallSettings: the network engine's attack-detection thresholds and
// mode (values of NetCtrl), the prompt switches and the low-resources switch
// (values of AppCtrl), and through the application object's
// CPromptQueueSettings the prompt-queue values; read and written together,
// and exchanged with the main page's Advanced configuration section as
// sixteen fields joined by "|":
//
//   ThSyn|SynDelta|ThUdp|UdpDelta|ThIcmp|IcmpDelta|NumPorts|ZombiePeriod|
//   HisecPeriod|block fragments (0/1)|verify checksums (0/1)|MaxNum|MaxWait|
//   ShowWindow|FailLowMem|all four prompt switches (0/1)
//
// A plain object, made where it is used, on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/config/config_notify.h"
#include "core/config/prompt_queue_settings.h"

// CFirewallSettings::mode, the network engine's mode.
inline constexpr std::uint16_t kNetModeClosed = 1;
inline constexpr std::uint16_t kNetModeOpen = 2;
inline constexpr std::uint16_t kNetModeNormal = 4;

// CFirewallSettings::options bits.
inline constexpr std::uint16_t kOptionBlockFragments = 2;  // block fragmented IP datagrams
inline constexpr std::uint16_t kOptionVerifyChecksums = 4;

class CFirewallSettings {
 public:
  // The members take their defaults. `prompt` (the application object's,
  // which must outlive this object) is left as it is: only ReadAppCtrl, the
  // page text and SetAppDefaults change it. `notify` announces what
  // WriteAll, WriteAppCtrl and WriteMode store.
  explicit CFirewallSettings(CPromptQueueSettings& prompt, ConfigNotify notify = {});

  // Every NetCtrl member to its default.
  void SetNetDefaults();
  // The prompt-queue settings to their defaults, and FailLowMem, the four
  // prompt switches and all_four to 1.
  void SetAppDefaults();

  // NetCtrl (created with the all-users security when missing) and then
  // AppCtrl. Each value missing from the registry keeps the member's
  // current value; NumTcp, NumUdp and NumZombies are not read. A key that
  // cannot be opened leaves its members as they are.
  void ReadAll();
  // AppCtrl, when it exists: MaxAppWait (60), MaxNum (20), MaxWait (120),
  // ShowWindow (0) into the prompt-queue settings (held to their limits),
  // then FailLowMem (1) and the four prompt switches (the current values);
  // all_four follows the switches.
  void ReadAppCtrl();

  // Writes the fourteen NetCtrl values and asks the network engine to
  // reload, then WriteAppCtrl. False when NetCtrl could not be created or a
  // value not written (the AppCtrl part is still done).
  bool WriteAll();
  // Writes MaxNum, MaxWait, MaxAppWait, ShowWindow, FailLowMem and the four
  // switches into an existing AppCtrl and announces the change (kind 0).
  // False, with nothing written or announced, when AppCtrl is missing.
  bool WriteAppCtrl();
  // Writes NetCtrl's Mode alone; with `notify` the network engine is asked
  // to reload. False when it could not be written.
  bool WriteMode(std::uint16_t new_mode, bool notify);

  // The sixteen-field page text; all_four is first set from the switches.
  std::string ToPageText();
  // Sets all_four from the four switches and appends
  // "|MaxNum|MaxWait|ShowWindow|FailLowMem|all_four" to *text.
  void AppendPromptText(std::string* text);

  // Applies the page's Apply, Cancel or Set to Default. Command "2" (Set to
  // Default): SetNetDefaults, SetAppDefaults and WriteAll. Any other
  // command: the sixteen fields of `text` (more are ignored), each read as a
  // decimal number, become the members (MaxAppWait twice MaxWait; the
  // prompt-queue values held to their limits; a flag field is set when it
  // is "1"; field 16 sets all four switches), then WriteAll. A text of fewer
  // than sixteen fields changes and writes nothing and gives false; else the
  // result of WriteAll. With `shown`, the sixteen-field text the page was
  // filled with, a field equal to its shown field leaves its member as it
  // is (as read): the Apply writes back only what the user changed.
  bool FromPageText(std::string_view command, std::string_view text, std::string_view shown = {});

  bool fail_low_mem = true;  // fail when resources are low
  bool all_four = true;      // tcp_in, tcp_out, udp_in and udp_out all set
  bool tcp_in = true;        // prompt for incoming TCP connections
  bool tcp_out = true;
  bool udp_in = true;
  bool udp_out = true;
  std::uint16_t th_syn = 50;   // TCP flood rate, packets per second
  std::uint16_t th_udp = 50;   // UDP flood rate, packets per second
  std::uint16_t th_icmp = 50;  // ICMP flood rate, packets per second
  std::uint16_t num_tcp = 50;  // engine values that no page shows
  std::uint16_t num_udp = 50;
  std::uint16_t num_zombies = 5;
  std::uint16_t syn_delta = 20;   // TCP flood duration, seconds
  std::uint16_t udp_delta = 20;   // UDP flood duration, seconds
  std::uint16_t icmp_delta = 20;  // ICMP flood duration, seconds
  std::uint16_t mode = kNetModeNormal;
  std::uint16_t num_ports = 50;  // port probe rate, ports per second
  std::uint16_t options = kOptionBlockFragments;
  std::uint32_t hisec_period = 120;  // seconds in emergency mode
  std::uint16_t zombie_period = 5;   // minutes a suspicious host stays blocked

 private:
  CPromptQueueSettings& prompt_;
  ConfigNotify notify_;
};
