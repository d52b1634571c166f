// CDlgNwRule: the "Network Control Rule" dialog (template 104) that edits
// one network rule on a working copy. The page NwRule.html is the whole
// user interface: action, direction, protocol with its row (IP protocol,
// ICMP message or ports), both address sides and both port sides with
// their "Not" boxes and builders, and the alert box.
//
// Owner protocol (Edit does it): rule().Reset(), rule().CopyFrom(the rule),
// SetNewRule(), DoModal(); on kIdOk store rule(). The builders CDlgNwIP and CDlgNWPort are
// members, run from the page's "Build..." buttons. The page's calls reach
// the editor through the program's window.external, registered on the
// dialog while it exists. UI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/page_calls.h"
#include "core/config/net_rule.h"
#include "editors/netrules/dlg_nw_ip.h"
#include "editors/netrules/dlg_nw_port.h"

class CDlgNwRule : public CDialog {
 public:
  enum { IDD = 104, IDC_BROWSER = 1272 };
  // Fields of the page's OK text, separated by "|".
  static constexpr std::size_t kOkFieldCount = 13;

  CDlgNwRule();
  ~CDlgNwRule() override;

  CNetRule& rule() { return rule_; }
  // 1: the page says "Add Network Rule"; 0: "Edit Network Rule".
  void SetNewRule(int new_rule) { new_rule_ = new_rule; }
  int new_rule() const { return new_rule_; }
  CExplorer1& browser() { return m_browser; }
  // True once the page is bound (its first values given).
  bool page_bound() const { return static_cast<bool>(m_script); }
  CDlgNwIP& address_builder() { return ip_builder_; }
  CDlgNWPort& port_builder() { return port_builder_; }

  // The whole owner protocol: `rule` copied in, the editor run modally
  // (owned by `owner`), and on OK the result copied back. True on OK. The
  // network-rule list's NetRuleEditor.
  bool Edit(CNetRule& rule, bool adding, platform::ui::Window* owner = nullptr);

  // The eighteen values RLX_fnSetInitialValues receives for rule().
  std::vector<std::string> InitialValues() const;

  // The page's calls. A builder closed with Cancel changes nothing.
  void fnCfgNWRuleBuildSourceIP();
  void fnCfgNWRuleBuildDestinationIP();
  void fnCfgNWRuleBuildSourcePort();
  void fnCfgNWRuleBuildDestinationPort();
  // The page's OK: thirteen fields into rule(), then kIdOk. A text of fewer
  // fields, or an ICMP code, ICMP type or IP protocol outside 0..255,
  // changes nothing and keeps the dialog open (a line on standard error
  // says why). False then.
  bool fnCfgNWRuleApplyOK(std::string_view text);
  void fnCfgNWRuleApplyCancel();
  void fnCfgNWRuleApplyHelp();

 protected:
  bool OnInitDialog() override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  bool PreTranslateKey(int vk) override;

 private:
  void BuildAddress(CNetAddrSpec& side, const char* code);
  void BuildPorts(CNetPortSpec& side, const char* code);

  PageScript m_script;
  DISPID m_setIpPortId = 0;
  DISPID m_setInitialId = 0;
  int new_rule_ = 0;
  CNetRule rule_;
  CDlgNwIP ip_builder_;
  CDlgNWPort port_builder_;
  CExplorer1 m_browser;
};
