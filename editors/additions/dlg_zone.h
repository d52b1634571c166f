// CDlgZone: the "Add Zone" dialog (template 148). The zone's name is typed
// into the page Zone.html; its start and end address are two native
// IP-address controls lying over the page's rows. OK appends the zone to
// the zone store itself and tells the engines. The template's classic name
// field and OK / Cancel buttons are never shown; the OK button still
// follows the fields (enabled only for a name and an end not below the
// start), as the dialog's own check.
//
// Owner protocol: EditZone below, or by hand: put a zone into zone() (or
// keep the last one), DoModal; on kIdOk the zone is stored and zone()
// holds it. An instance shown again without being given a zone opens with
// the addresses of the zone it stored last; the page's name box is always
// empty when the page loads.
//
// The page's calls (fnCfgZoneApplyok, fnCfgZoneCancel, fnCfgZoneHelp) are
// registered on the dialog while its window exists. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/page_calls.h"
#include "core/config/zones.h"
#include "platform/ui/classic_controls.h"

class CDlgZone : public CDialog {
 public:
  enum { IDD = 148, IDC_NAME = 1106, IDC_START = 1107, IDC_END = 1108, IDC_BROWSER = 1240 };

  CDlgZone();
  ~CDlgZone() override;

  CZone& zone() { return m_zone; }

  // The page's OK with the name box's text: blanks at both ends trimmed; an
  // empty name is refused with a message, an end below the start silently;
  // otherwise the zone is stored and the dialog closes with kIdOk. A store
  // that writes nothing is reported and the dialog stays open.
  void fnCfgZoneApplyok(const std::string& name);
  void fnCfgZoneCancel();
  void fnCfgZoneHelp();

  // Appends zone() to the zone store in one edit (ModifyZones) that tells
  // the engine when stored (EngineSettingsNotify). A stored
  // zone of the same name gives way to it (WriteZones). False when nothing
  // was written.
  bool AppendZoneAndStore();

  void DestroyWindow() override;

  bool page_bound() const { return static_cast<bool>(m_script); }
  CExplorer1& browser() { return m_browser; }
  platform::ui::IpAddress* start_control() const { return Item<platform::ui::IpAddress>(IDC_START); }
  platform::ui::IpAddress* end_control() const { return Item<platform::ui::IpAddress>(IDC_END); }
  // Button 1, the dialog's own OK (never shown): enabled while the fields
  // make a zone.
  bool ok_enabled() const;

 protected:
  bool OnInitDialog() override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override;
  bool PreTranslateKey(int vk) override;
  // Only the page's OK stores and closes.
  void OnOK() override {}

 private:
  void UpdateOkButton();

  std::string m_strName;
  bool m_ready = false;
  CZone m_zone;
  PageScript m_script;
  CExplorer1 m_browser;
};

// Runs a zone dialog on `zone` (name, start, end) as a modal child of
// `owner`: true when the user pressed OK; the zone is then stored
// (appended to the zone store as an entry of its own, announced to the
// engines) and `zone` holds what was stored. False, `zone` unchanged, on
// Cancel. For an owner that keeps its own list of zones, as the Settings
// sheet's page does. UI thread only.
bool EditZone(CZone& zone, platform::ui::Window* owner);

// The help topic of the zone dialog.
inline constexpr char kZoneHelpTopic[] = "Zone.html";
