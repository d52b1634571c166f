// Alerts queued at the stand-in network engine, fetched through the device
// by the poll, listed and logged.
#include <gtest/gtest.h>

#include <fstream>

#include "core/alerts/alert_logs.h"
#include "core/wire/network_engine_device.h"
#include "tests/support/stand_in_engines.h"

namespace {

// Stands where the alert list window would: CAlertLogs gets a pointer to it and passes on what is
// to be listed. Rows are stored as copies, so the test can still read them after the poll has
// finished with its own record. In the test it is declared before the CAlertLogs that points at
// it, and so outlives it.
class RecordingList : public AlertListSink {
 public:
  void AppendAlert(const CAlertRecord& alert) override { rows.push_back(alert); }
  void ClearAlerts() override { rows.clear(); }
  std::vector<CAlertRecord> rows;
};

TEST(AlertPollIntegrationTest, TheStandInsAlertsAreListedAndLogged) {
  rlx_test::ScopedStandInEngines stand_in;
  for (const char* line : {
           "alert packet proto=tcp src=203.0.113.9 dst=192.168.1.10 sport=4444 dport=12345 dir=in action=deny "
           "flags=0x02",
           "alert packet proto=tcp src=10.0.0.5 dst=224.0.0.1 dport=80",  // no single host: not shown
           "alert packet proto=icmp src=1.2.3.4 dst=192.168.1.255 sport=770 dir=out action=allow",
           "alert flood type=udp emergency=1 attackers=1.2.3.4,5.6.7.8 packets=100 seconds=3",
           "alert scan proto=udp src=10.0.0.9 ports=53,137",
       }) {
    ASSERT_EQ(stand_in.engines().Execute(line), "ok") << line;
  }
  std::filesystem::create_directory(stand_in.prefix().drive_c() / "Logs");
  CInspectDevice device(kInspectDeviceName);
  ASSERT_TRUE(device.IsOpen());
  RecordingList list;
  CAlertLogs logs("C:\\Logs\\", &list);

  EXPECT_EQ(logs.PollAlerts([&](InspectAlertRecord* record) { return device.GetNextAlert(*record); }), 5u);
  ASSERT_EQ(list.rows.size(), 4u);
  EXPECT_EQ(list.rows[0].description(), "TCP connection request - Trojan.Netbus, Ultor's Trojan(12345)");
  EXPECT_EQ(list.rows[0].severity(), 4);
  // For ICMP the source port field carries type and code: 770 is 0x0302, type 3 (unreachable) with
  // code 2 (protocol).
  EXPECT_EQ(list.rows[1].description(), "ICMP request - ICMP_UNREACH[ICMP_UNREACH_PROTOCOL](bad protocol)");
  EXPECT_EQ(list.rows[2].description(), "DOS Attack - UDP Flood");
  EXPECT_EQ(list.rows[2].details(),
            "<b>DOS Attack</b> - UDP Flood 100 packets for 3 seconds Number of hosts: 2  Attacker(s): 1.2.3.4, "
            "5.6.7.8The firewall has been switched to EMERGENCY mode");
  EXPECT_EQ(list.rows[3].description(), "UDP Port Scan - 10.0.0.9 ");
  EXPECT_NE(list.rows[3].details().find("<b>Scanned Ports:</b> 53, 137 <br>"), std::string::npos);

  std::ifstream day(stand_in.prefix().drive_c() / "Logs" / kTodayAlertsLogName, std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(day)), {});
  for (const CAlertRecord& alert : list.rows) {
    std::string line = alert.ToLogLine();
    // ToLogLine ends in a bare \n, while the file, read in binary mode, holds \r\n. The \r goes in
    // just before the last character.
    line.insert(line.size() - 1, "\r");
    EXPECT_NE(logged.find(line), std::string::npos) << line;
  }
  // Nothing waits any more.
  EXPECT_EQ(logs.PollAlerts([&](InspectAlertRecord* record) { return device.GetNextAlert(*record); }), 0u);
}

}  // namespace
