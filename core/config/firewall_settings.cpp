/*
 * Moves the firewall settings between the members, the registry and a text of fields parted by
 * "|". Network values lie under NetCtrl, which is created on demand; prompt and application values
 * lie under AppCtrl, which is only opened, and pass partly through prompt_. A page edit enters at
 * FromPageText, which changes members and ends in WriteAll; that writes NetCtrl, then AppCtrl, and
 * announces each part through notify_. Many reads fall back on the member's present value, so the
 * members need sensible contents before ReadAll.
 */
#include "core/config/firewall_settings.h"

#include <iterator>
#include <utility>
#include <vector>

#include "core/config/config_keys.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"
#include "platform/base/crt.h"

using platform::RegKey;
using platform::RegRoot;

namespace {

// Fields 0..10 come from ToPageText and 11..15 from AppendPromptText; a field added there moves
// this count and the indices in FromPageText.
constexpr std::size_t kPageFields = 16;

// The security attributes count only when the key is created here; an existing key keeps its own.
platform::Status CreateNetCtrl(RegKey* key) {
  AllUsersSecurity security;
  return RegKey::Create(RegRoot::kLocalMachine, kNetCtrlKey,
                        platform::kKeyRead | platform::kKeyCreateSubKey | platform::kKeySetValue,
                        security.attributes(), key, nullptr);
}

// Keeps the low 16 bits of the stored value: 65586 reads as 50.
std::uint16_t ReadWord(const RegKey& key, std::string_view name, std::uint16_t current) {
  return static_cast<std::uint16_t>(ReadRegDword(key, name, current));
}

// The fields of a page text: every "|" ends one, the text after the last
// "|" is the last.
std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t begin = 0;
  for (std::size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|', begin)) {
    fields.push_back(text.substr(begin, bar - begin));
    begin = bar + 1;
  }
  // Runs even for an empty text, so there is at least one field; "a||" gives "a" and two empty
  // ones. The views point into `text`, which must outlive them.
  fields.push_back(text.substr(begin));
  return fields;
}

// Wraps rather than clamps: "65537" becomes 1.
std::uint16_t FieldWord(std::string_view field) { return static_cast<std::uint16_t>(platform::Atoi(field)); }

}  // namespace

CFirewallSettings::CFirewallSettings(CPromptQueueSettings& prompt, ConfigNotify notify)
    : prompt_(prompt), notify_(std::move(notify)) {}

// Changes members only; the registry keeps its values until WriteAll.
void CFirewallSettings::SetNetDefaults() {
  th_syn = 50;
  th_udp = 50;
  th_icmp = 50;
  num_tcp = 50;
  num_udp = 50;
  num_zombies = 5;
  syn_delta = 20;
  udp_delta = 20;
  icmp_delta = 20;
  mode = kNetModeNormal;
  num_ports = 50;
  options = kOptionBlockFragments;
  hisec_period = 120;
  zombie_period = 5;
}

void CFirewallSettings::SetAppDefaults() {
  prompt_.SetDefaults();
  fail_low_mem = true;
  all_four = true;
  tcp_in = true;
  tcp_out = true;
  udp_in = true;
  udp_out = true;
}

void CFirewallSettings::ReadAll() {
  RegKey key;
  if (CreateNetCtrl(&key) == platform::kSuccess) {
    hisec_period = ReadRegDword(key, "HisecPeriod", hisec_period);
    icmp_delta = ReadWord(key, "IcmpDelta", icmp_delta);
    mode = ReadWord(key, "Mode", mode);
    num_ports = ReadWord(key, "NumPorts", num_ports);
    options = ReadWord(key, "Options", options);
    syn_delta = ReadWord(key, "SynDelta", syn_delta);
    th_icmp = ReadWord(key, "ThIcmp", th_icmp);
    th_syn = ReadWord(key, "ThSyn", th_syn);
    th_udp = ReadWord(key, "ThUdp", th_udp);
    udp_delta = ReadWord(key, "UdpDelta", udp_delta);
    zombie_period = ReadWord(key, "ZombiePeriod", zombie_period);
  }
  // Runs even when NetCtrl could not be opened, as the two keys are independent.
  ReadAppCtrl();
}

void CFirewallSettings::ReadAppCtrl() {
  RegKey key;
  if (RegKey::Open(RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyRead, &key) != platform::kSuccess)
    return;
  // A missing value here gives the fixed default, whereas the four direction flags below keep
  // their members.
  prompt_.set_max_app_wait(ReadRegDword(key, "MaxAppWait", 60));
  prompt_.set_max_num(ReadRegDword(key, "MaxNum", 20));
  prompt_.set_max_wait(ReadRegDword(key, "MaxWait", 120));
  prompt_.set_show_window(ReadRegBool(key, "ShowWindow", 0));
  fail_low_mem = ReadRegBool(key, "FailLowMem", 1);
  tcp_in = ReadRegBool(key, "TcpIn", tcp_in);
  tcp_out = ReadRegBool(key, "TcpOut", tcp_out);
  udp_in = ReadRegBool(key, "UdpIn", udp_in);
  udp_out = ReadRegBool(key, "UdpOut", udp_out);
  // Has no registry value of its own; it is derived from the four directions.
  all_four = tcp_in && tcp_out && udp_in && udp_out;
}

bool CFirewallSettings::WriteAll() {
  bool written = false;
  RegKey key;
  if (CreateNetCtrl(&key) == platform::kSuccess) {
    const std::pair<const char*, std::uint32_t> values[] = {
        {"HisecPeriod", hisec_period},
        {"IcmpDelta", icmp_delta},
        {"Mode", mode},
        {"NumPorts", num_ports},
        {"NumTcp", num_tcp},
        {"NumUdp", num_udp},
        {"NumZombies", num_zombies},
        {"Options", options},
        {"SynDelta", syn_delta},
        {"ThIcmp", th_icmp},
        {"ThSyn", th_syn},
        {"ThUdp", th_udp},
        {"UdpDelta", udp_delta},
        {"ZombiePeriod", zombie_period},
    };
    written = true;
    // The write stands before `&& written`, so one failure does not keep the later values from
    // being written.
    for (const auto& [name, value] : values)
      written = WriteRegDword(key, name, value) == platform::kSuccess && written;
    if (notify_.net_config_changed) notify_.net_config_changed();
  }
  WriteAppCtrl();
  return written;
}

// Without an existing AppCtrl key, nothing is written or announced.
bool CFirewallSettings::WriteAppCtrl() {
  RegKey key;
  if (RegKey::Open(RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyWrite, &key) != platform::kSuccess)
    return false;
  bool written =
      WriteRegDword(key, "MaxNum", static_cast<std::uint32_t>(prompt_.max_num())) == platform::kSuccess;
  written =
      WriteRegDword(key, "MaxWait", static_cast<std::uint32_t>(prompt_.max_wait())) == platform::kSuccess &&
      written;
  written = WriteRegDword(key, "MaxAppWait", static_cast<std::uint32_t>(prompt_.max_app_wait())) ==
                platform::kSuccess &&
            written;
  const std::pair<const char*, bool> flags[] = {
      {"ShowWindow", prompt_.show_window()},
      {"FailLowMem", fail_low_mem},
      {"TcpIn", tcp_in},
      {"TcpOut", tcp_out},
      {"UdpIn", udp_in},
      {"UdpOut", udp_out},
  };
  for (const auto& [name, value] : flags)
    written = WriteRegBool(key, name, value) == platform::kSuccess && written;
  // Closed first, so the callback runs without this handle being held open.
  key.Close();
  if (notify_.settings_changed) notify_.settings_changed(0);
  return written;
}

// Stores the argument alone and leaves the member `mode` as it was; a later WriteAll writes the
// member.
bool CFirewallSettings::WriteMode(std::uint16_t new_mode, bool notify) {
  RegKey key;
  if (CreateNetCtrl(&key) != platform::kSuccess) return false;
  const bool written = WriteRegDword(key, "Mode", new_mode) == platform::kSuccess;
  if (notify && notify_.net_config_changed) notify_.net_config_changed();
  return written;
}

// The field order is the one FromPageText indexes. The network defaults give
// "50|20|50|20|50|20|50|5|120|1|0", before the prompt fields.
std::string CFirewallSettings::ToPageText() {
  const std::uint32_t fields[] = {
      th_syn,
      syn_delta,
      th_udp,
      udp_delta,
      th_icmp,
      icmp_delta,
      num_ports,
      zombie_period,
      hisec_period,
      (options & kOptionBlockFragments) != 0 ? 1u : 0u,
      (options & kOptionVerifyChecksums) != 0 ? 1u : 0u,
  };
  std::string text;
  for (std::uint32_t field : fields) {
    if (!text.empty()) text += '|';
    text += std::to_string(field);
  }
  AppendPromptText(&text);
  return text;
}

// Puts a bar before each field, so `text` must already hold the fields that come first.
void CFirewallSettings::AppendPromptText(std::string* text) {
  // The directions may have been set one by one since the last read.
  all_four = tcp_in && tcp_out && udp_in && udp_out;
  const std::int32_t fields[] = {prompt_.max_num(), prompt_.max_wait(), prompt_.show_window() ? 1 : 0,
                                 fail_low_mem ? 1 : 0, all_four ? 1 : 0};
  for (std::int32_t field : fields) {
    *text += '|';
    *text += std::to_string(field);
  }
}

bool CFirewallSettings::FromPageText(std::string_view command, std::string_view text,
                                     std::string_view shown) {
  if (command == "2") {
    // Set to Default is the one way the prompt-queue defaults reach the
    // application object.
    SetNetDefaults();
    SetAppDefaults();
    return WriteAll();
  }

  const std::vector<std::string_view> field = SplitFields(text);
  // Refuses a short text before any member has changed; fields past the sixteenth are ignored.
  if (field.size() < kPageFields) return false;
  // A field the user left as it was shown keeps the member as read, so that
  // a value another editor stored since the page was filled is not undone.
  const std::vector<std::string_view> before = SplitFields(shown);
  const bool compare = before.size() >= kPageFields;
  // Compares texts, not numbers. When `shown` has too few fields to compare, every field counts as
  // changed.
  const auto changed = [&](std::size_t i) { return !compare || field[i] != before[i]; };
  // Position here is the field index: field 3 goes to udp_delta.
  std::uint16_t* const words[] = {&th_syn,  &syn_delta,  &th_udp,    &udp_delta,
                                  &th_icmp, &icmp_delta, &num_ports, &zombie_period};
  for (std::size_t i = 0; i < std::size(words); ++i)
    if (changed(i)) *words[i] = FieldWord(field[i]);
  if (changed(8)) hisec_period = static_cast<std::uint32_t>(platform::Atoi(field[8]));
  // Touches one bit and leaves the other options alone; any text but "1" clears it.
  if (changed(9))
    options = static_cast<std::uint16_t>(field[9] == "1" ? options | kOptionBlockFragments
                                                         : options & ~kOptionBlockFragments);
  if (changed(10))
    options = static_cast<std::uint16_t>(field[10] == "1" ? options | kOptionVerifyChecksums
                                                          : options & ~kOptionVerifyChecksums);
  // Without a comparison the page's two switches define `options` entirely, and its other bits are
  // cleared.
  if (!compare)
    options = static_cast<std::uint16_t>(options & (kOptionBlockFragments | kOptionVerifyChecksums));
  if (changed(11)) prompt_.set_max_num(platform::Atoi(field[11]));
  if (changed(12)) {
    prompt_.set_max_wait(platform::Atoi(field[12]));
    // The application wait follows at twice the prompt wait, 120 giving 240. The 64-bit factor
    // keeps a large wait from overflowing while it is doubled.
    prompt_.set_max_app_wait(std::int64_t{2} * prompt_.max_wait());
  }
  if (changed(13)) prompt_.set_show_window(field[13] == "1");
  if (changed(14)) fail_low_mem = field[14] == "1";
  // One switch stands for four flags. With only udp_in off the page shows 0; left at 0, the other
  // three stay on, while a change to 1 turns on all four.
  if (changed(15)) {
    all_four = field[15] == "1";
    tcp_in = tcp_out = udp_in = udp_out = all_four;
  }
  return WriteAll();
}
