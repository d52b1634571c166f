/*
 * Edits a network rule on a private copy, rule_, which Edit fills from the caller's rule and
 * copies back only on OK. The page gets all its values in one call after loading. Addresses and
 * ports are changed in two child dialogs that write straight into rule_, after which the page is
 * sent just the new text of that side. Everything else chosen on the page reaches rule_ only at
 * OK, as one "|"-separated text that is checked before any of it is stored. Cancel therefore needs
 * no undo, not even for sides already built.
 */
#include "editors/netrules/dlg_nw_rule.h"

#include <cstdio>

#include "console/framework/product.h"
#include "console/pagehost/external_dispatch.h"
#include "editors/netrules/net_rule_help.h"
#include "platform/base/crt.h"
#include "platform/ui/key_state.h"

namespace {

namespace ui = platform::ui;

// Each number must match the one behind the page's window.external function, as the handlers are
// found by it.
constexpr int kIdBuildSourceIp = 39;  // window.external fnCfgNWRuleBuildSourceIP
constexpr int kIdBuildDestinationIp = 40;
constexpr int kIdBuildSourcePort = 41;
constexpr int kIdBuildDestinationPort = 42;
constexpr int kIdApplyOk = 43;
constexpr int kIdApplyCancel = 44;
constexpr int kIdApplyHelp = 81;

ui::DialogTemplate RuleTemplate() {
  ui::DialogTemplate t;
  t.id = CDlgNwRule::IDD;
  t.title = "Network Control Rule";
  t.cx = 247;
  t.cy = 234;
  // The page is the only control and fills the dialog, so its size repeats cx and cy.
  t.controls = {{ui::ControlKind::kWebView, CDlgNwRule::IDC_BROWSER, "", 0, 0, 247, 234, 0}};
  return t;
}

// The "|"-separated fields of `text`; every "|" separates two fields, so an
// empty field keeps its place.
std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = text.find('|', from);
    fields.push_back(text.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
    if (bar == std::string_view::npos) return fields;
    from = bar + 1;
  }
}

// The engine reads the ICMP pair and the IP protocol as bytes.
bool IsByteText(std::string_view text) {
  const std::int32_t value = platform::Atoi(text);
  // A value such as 256 is refused here because, cut down to a byte, it would become 0.
  return value >= 0 && value <= 255;
}

// A refused OK is reported on stderr only; for the user the dialog simply stays open.
void LogRefusedOk(const char* why) { std::fprintf(stderr, "%s: network rule not taken: %s\n", kProductCaption, why); }

// A rule as the list first makes it (before any rule was added) has the
// single address 0.0.0.0 and the port range 0-0 on both sides: no packet
// ever matches it. A new rule starts with any address and any port on such
// a side instead, which is what the user means by leaving them alone; a
// side the user built (a zone, a host, another address) is kept.
void OpenNeverMatchingSides(CNetRule& rule) {
  // Each side is judged alone: a source the user built stays while an untouched destination is
  // opened to any address.
  for (CNetAddrSpec* side : {&rule.addresses.source, &rule.addresses.destination}) {
    if (side->type == kNetAddrSingle && side->start == 0 && side->end == 0 && side->zone_name.empty() &&
        side->host_name.empty()) {
      side->type = kNetAddrAny;
      side->end = 0xFFFFFFFF;
    }
  }
  for (CNetPortSpec* side : {&rule.ports.source, &rule.ports.destination}) {
    // Only the range 0-0 counts as untouched; a single port 0 or a range such as 0-80 is left as
    // it is.
    if (side->type == kNetPortRange && side->start == 0 && side->end == 0) {
      side->type = kNetPortAny;
      side->end = 65535;
      side->set.clear();
    }
  }
}

}  // namespace

CDlgNwRule::CDlgNwRule() : CDialog(RuleTemplate()) {}

CDlgNwRule::~CDlgNwRule() {
  if (auto* external = TheExternalDispatch()) external->Unregister(this);
}

bool CDlgNwRule::OnInitDialog() {
  CDialog::OnInitDialog();
  // Forgets the page of an earlier showing, so that OnDocumentComplete looks up the functions of
  // the new one.
  m_script = PageScript{};
  if (auto* external = TheExternalDispatch()) {
    external->Register(this, kIdBuildSourceIp, [this](const ExternalArgs&) { fnCfgNWRuleBuildSourceIP(); });
    external->Register(this, kIdBuildDestinationIp,
                       [this](const ExternalArgs&) { fnCfgNWRuleBuildDestinationIP(); });
    external->Register(this, kIdBuildSourcePort, [this](const ExternalArgs&) { fnCfgNWRuleBuildSourcePort(); });
    external->Register(this, kIdBuildDestinationPort,
                       [this](const ExternalArgs&) { fnCfgNWRuleBuildDestinationPort(); });
    external->Register(this, kIdApplyOk, [this](const ExternalArgs& args) { fnCfgNWRuleApplyOK(args.strings.at(0)); });
    external->Register(this, kIdApplyCancel, [this](const ExternalArgs&) { fnCfgNWRuleApplyCancel(); });
    external->Register(this, kIdApplyHelp, [this](const ExternalArgs&) { fnCfgNWRuleApplyHelp(); });
  }
  // Must come before the page asks for its values, so that it shows "any" from the start. It
  // changes only rule_, and just once per showing, not at each page load.
  if (new_rule_ != 0) OpenNeverMatchingSides(rule_);
  m_browser.Bind(*this, IDC_BROWSER);
  LoadPage(this, &m_browser, "\\NwRule.html");
  return TRUE;
}

void CDlgNwRule::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  // The page is bound at its first DocumentComplete; a later one is the
  // page loaded anew after its web process ended, an empty document that
  // gets the dialog's current values again.
  if (!m_script) {
    PageScript script;
    if (!GetPageScript(&script, m_browser)) return;
    // Both ids must be found before m_script is kept; otherwise the dialog stays unbound and sends
    // nothing until a later load succeeds.
    if (!GetPageFunctionId(script, "RLX_fnSetIPPortValues", &m_setIpPortId)) return;
    if (!GetPageFunctionId(script, "RLX_fnSetInitialValues", &m_setInitialId)) return;
    m_script = script;
  }
  // Built from rule_ at each load, so sides set with the child dialogs are still there after the
  // page is loaded anew.
  CallPageFunction(m_script, InitialValues(), m_setInitialId);
}

bool CDlgNwRule::Edit(CNetRule& rule, bool adding, ui::Window* owner) {
  // One instance can edit many rules; the reset keeps anything of the previous one from showing
  // through.
  rule_.Reset();
  rule_.CopyFrom(rule);
  SetNewRule(adding ? 1 : 0);
  // On any other answer the caller's rule has not been touched.
  if (DoModal(owner) != ui::kIdOk) return false;
  rule.CopyFrom(rule_);
  return true;
}

// The page takes these eighteen values by position, so their order is part of the agreement with
// it. It is not the order of the OK text: the alert is fourteenth here, before the four address
// and port texts, but last there.
std::vector<std::string> CDlgNwRule::InitialValues() const {
  std::string action, direction, protocol, alert;
  rule_.ToPageCodes(&action, &direction, &protocol, &alert, false);
  std::string icmp_name, icmp_code, icmp_type;
  rule_.IcmpToPage(&icmp_name, &icmp_code, &icmp_type);
  std::string ip_select, ip_number;
  rule_.IpProtoToPage(&ip_select, &ip_number);
  std::string source, destination, source_not, destination_not;
  rule_.addresses.ToPage(&source, &destination, &source_not, &destination_not);
  std::string source_ports, destination_ports, source_ports_not, destination_ports_not;
  rule_.ports.ToPage(&source_ports, &destination_ports, &source_ports_not, &destination_ports_not);
  return {new_rule_ != 0 ? "1" : "0",
          action,
          direction,
          protocol,
          icmp_name,
          icmp_code,
          icmp_type,
          ip_select,
          ip_number,
          source_not,
          destination_not,
          source_ports_not,
          destination_ports_not,
          alert,
          source,
          destination,
          source_ports,
          destination_ports};
}

// `code` tells the page which box the text is for: "1" and "2" are the source and destination
// addresses, "3" and "4" the source and destination ports.
void CDlgNwRule::BuildAddress(CNetAddrSpec& side, const char* code) {
  // The builder is a member that keeps its last contents, so the side is copied in before every
  // showing. On Cancel the side and the page stay as they were.
  ip_builder_.address().CopyFrom(side);
  if (ip_builder_.DoModal(this) != ui::kIdOk) return;
  side.CopyFrom(ip_builder_.address());
  CallPageFunction(m_script, {code, side.GetText()}, m_setIpPortId);
}

void CDlgNwRule::BuildPorts(CNetPortSpec& side, const char* code) {
  // This hands over the set as text; the port dialog parses it into numbers once its page is
  // bound.
  port_builder_.ports().CopyFrom(side);
  if (port_builder_.DoModal(this) != ui::kIdOk) return;
  side.CopyFrom(port_builder_.ports());
  CallPageFunction(m_script, {code, side.GetText()}, m_setIpPortId);
}

void CDlgNwRule::fnCfgNWRuleBuildSourceIP() { BuildAddress(rule_.addresses.source, "1"); }
void CDlgNwRule::fnCfgNWRuleBuildDestinationIP() { BuildAddress(rule_.addresses.destination, "2"); }
void CDlgNwRule::fnCfgNWRuleBuildSourcePort() { BuildPorts(rule_.ports.source, "3"); }
void CDlgNwRule::fnCfgNWRuleBuildDestinationPort() { BuildPorts(rule_.ports.destination, "4"); }

// True when the rule was taken and the dialog is closing, false when the text was refused and it
// stays open.
bool CDlgNwRule::fnCfgNWRuleApplyOK(std::string_view text) {
  const std::vector<std::string_view> f = SplitFields(text);
  // Guards the fixed indexes below, which go up to f[12]. Surplus fields are ignored.
  if (f.size() < kOkFieldCount) {
    LogRefusedOk("the page sent fewer than thirteen fields");
    return false;
  }
  // All checks come before the first write, so a refused text leaves rule_ unchanged and OK can be
  // pressed again.
  if (!IsByteText(f[4]) || !IsByteText(f[5]) || !IsByteText(f[7])) {
    LogRefusedOk("an ICMP code, ICMP type or IP protocol lies outside 0..255");
    return false;
  }
  rule_.IcmpFromPage(f[4], f[5]);
  rule_.FromPageCodes(f[0], f[1], f[2], f[12]);
  rule_.IpProtoFromPage(f[6], f[7]);
  // Only the "not" marks of the four sides come from the page; the addresses and ports themselves
  // are already in rule_ from the child dialogs.
  rule_.addresses.NegationFromPage(f[8], f[9]);
  rule_.ports.NegationFromPage(f[10], f[11]);
  // Ends DoModal in Edit with kIdOk, upon which Edit copies rule_ to the caller.
  EndDialog(ui::kIdOk);
  return true;
}

void CDlgNwRule::fnCfgNWRuleApplyCancel() { EndDialog(ui::kIdCancel); }

void CDlgNwRule::fnCfgNWRuleApplyHelp() { ShowPageHelp(kNetRuleHelpTopic); }

bool CDlgNwRule::PreTranslateKey(int vk) {
  // F1 takes the same way as the page's Help button, and the answer is false for every key.
  if (vk == ui::kVkF1 && ui::IsKeyDown(ui::kVkF1)) fnCfgNWRuleApplyHelp();
  return false;
}
