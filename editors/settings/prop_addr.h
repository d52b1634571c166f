// CPropAddr: the "IP Addresses" page of the Settings sheet (template 126):
// the switch Limit of AppCtrl\Addrs ("Permit All" / "Permit Only"), the
// address list, edited with the address builder, and the zones, edited
// with the zone dialog. Once shown, the page writes all three on OK or
// Apply. Zone changes reach everything that names a zone: on Apply the
// zones are written first, the address list after them, and when the zones
// changed the stored application and network rules are written again (their
// writers take each zone's range afresh) and both engines are told.
#pragma once

#include <string>
#include <vector>

#include "console/controls/styled_list_ctrl.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/rule_address.h"
#include "core/config/zones.h"
#include "editors/settings/settings_page.h"
#include "editors/settings/zone_editor.h"

class CPropApps;

class CPropAddr : public CSettingsPage {
 public:
  enum {
    IDD = 126,
    IDC_PERMIT_ALL = 1022,
    IDC_PERMIT_ONLY = 1023,
    IDC_ADDR_LIST = 1024,
    IDC_ADD_IP = 1026,
    IDC_DELETE_IP = 1027,
    IDC_ZONE_LIST = 1028,
    IDC_ADD_ZONE = 1029,
    IDC_DELETE_ZONE = 1030,
    IDC_EDIT_ZONE = 1036,
    IDC_EDIT_IP = 1037,
  };

  // `apps` is the Applications page of the same sheet (none: null), marked
  // modified when a zone is added. An empty `zone_editor`: the zone buttons
  // do nothing.
  CPropAddr(CPropApps* apps, CExternalDispatch& external, const ConfigNotify& notify, ZoneEditor zone_editor);

  void OnPermitMode();
  void OnAddIp();
  void OnEditIp();
  void OnDeleteIp();
  void OnAddZone();
  void OnEditZone();
  void OnDeleteZone();

  int permit_mode() const { return m_nPermit; }
  const std::vector<CAddrSpec>& addresses() const { return m_addresses; }
  const std::vector<CZone>& zones() const { return m_zones; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override;
  bool WriteChanges() override;

 private:
  void FillAddresses();
  void FillZones();
  void UpdateAddressButtons();
  void UpdateZoneButtons();
  bool EditAddress(CAddrSpec& address);
  void ZonesChanged();

  CPropApps* apps_;
  CExternalDispatch& external_;
  ZoneEditor zone_editor_;
  CAutoSizeListCtrl m_zoneList;
  CAutoSizeListCtrl m_addrList;
  int m_nPermit = 0;
  std::vector<CAddrSpec> m_addresses;
  int m_nAddrCountRead = 0;
  std::vector<CZone> m_zones;
  int m_nZoneCountRead = 0;
  bool zones_changed_ = false;
};
