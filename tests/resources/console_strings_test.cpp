// The console's string table holds the texts that the core looks up, so
// that the program finds them where its modules read them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/config/config_strings.h"
#include "core/config/protocol_mask.h"
#include "core/engine/engine_strings.h"
#include "core/util/browser.h"
#include "platform/res/resource_bundle.h"
#include "resources/console_resources.h"

namespace {

class ConsoleStringsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::res::InstallResources(ConsoleResourceBundle()); }
  void TearDown() override { platform::res::InstallResources({}); }
};

TEST_F(ConsoleStringsTest, CoreTextsAreInTheProgramsTable) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {kStrEngineReadError,
       "Could not read from the Norvane Application Engine.\nError: %1\nPlease reboot your system."},
      {kStrEngineWriteError,
       "Could not write to the Norvane Application Engine.\nError: %1\nPlease reboot your system."},
      {kStrTcpIncoming, "TCP incoming"},
      {kStrTcpOutgoing, "TCP outgoing"},
      {kStrTcpInOut, "TCP in/out"},
      {kStrUdpIncoming, "UDP incoming"},
      {kStrTcpUdpIn, "TCP/UDP In"},
      {kStrUdpOutgoing, "UDP outgoing"},
      {kStrTcpUdpOut, "TCP/UDP Out"},
      {kStrUdpInOut, "UDP in/out"},
      {kStrAllProtocols, "all"},
      {kStrVariousProtocols, "various"},
      {kIdsBrowserLaunchFailed, "Could not automatically launch web browser."},
  };
  for (const auto& [id, text] : cases) {
    std::string loaded;
    EXPECT_TRUE(platform::res::LoadString(id, &loaded)) << id;
    EXPECT_EQ(text, loaded) << id;
  }
  // The console's own texts are still there.
  EXPECT_EQ("firewall operating normally", platform::res::LoadString(57738));
}

TEST_F(ConsoleStringsTest, ProtocolMaskTextsComeFromTheProgramsTable) {
  EXPECT_EQ("TCP incoming", ProtocolMaskText(1));
  EXPECT_EQ("UDP in/out", ProtocolMaskText(12));
  EXPECT_EQ("all", ProtocolMaskText(15));
  EXPECT_EQ("various", ProtocolMaskText(6));
}

}  // namespace
