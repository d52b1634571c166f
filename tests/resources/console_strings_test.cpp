// The console's string table holds the texts that the core looks up, so
// that the program finds them where its modules read them, and a text for
// every string id that the console's code loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config_strings.h"
#include "core/config/protocol_mask.h"
#include "core/engine/engine_strings.h"
#include "core/util/browser.h"
#include "platform/res/resource_bundle.h"
#include "resources/console_resources.h"
#include "resources/console_string_ids.h"

namespace {

// A string id the console's code loads, and where the code names it.
struct LoadedStringId {
  std::uint32_t id = 0;
  std::string where;
};

// The decimal number at `at` after blanks; false when there is none.
bool NumberAt(std::string_view text, std::size_t at, std::uint32_t* value) {
  while (at < text.size() && text[at] == ' ') ++at;
  if (at >= text.size() || std::isdigit(static_cast<unsigned char>(text[at])) == 0) return false;
  std::uint32_t number = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at)
    number = number * 10 + static_cast<std::uint32_t>(text[at] - '0');
  *value = number;
  return true;
}

// Every string id in the sources of the console program's code: the named
// ids ("constexpr std::uint32_t kIds... = 57763;", kStr... likewise, in any
// file) and the numbers given straight to LoadString and FormatString. The
// code names an id it loads in one of these two ways, so a new id is found
// here without being listed again. (Read by hand: GCC warns falsely inside
// <regex> under ASan.)
std::vector<LoadedStringId> StringIdsInCode() {
  std::vector<LoadedStringId> found;
  for (const char* folder : {"console", "core", "editors", "resources", "rlx"}) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(RLX_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      std::ifstream file(entry.path());
      std::stringstream buffer;
      buffer << file.rdbuf();
      const std::string text = buffer.str();
      const std::string file_name = entry.path().lexically_relative(RLX_SOURCE_DIR).string();
      for (std::size_t at = text.find("constexpr "); at != std::string::npos;
           at = text.find("constexpr ", at + 1)) {
        std::size_t name = at + 10;
        for (std::string_view type : {"std::uint32_t ", "unsigned "}) {
          if (text.compare(name, type.size(), type) == 0) name += type.size();
        }
        if (text.compare(name, 4, "kIds") != 0 && text.compare(name, 4, "kStr") != 0) continue;
        std::size_t end = name;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_'))
          ++end;
        std::size_t value = text.find_first_not_of(' ', end);
        std::uint32_t id = 0;
        if (value != std::string::npos && text[value] == '=' && NumberAt(text, value + 1, &id))
          found.push_back({id, file_name + ": " + text.substr(name, end - name)});
      }
      for (std::string_view call : {"LoadString(", "FormatString("}) {
        for (std::size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
          std::uint32_t id = 0;
          if (NumberAt(text, at + call.size(), &id))
            found.push_back({id, file_name + ": " + std::string(call)});
        }
      }
    }
  }
  return found;
}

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

// A box or a column title whose id has no text comes up empty.
TEST_F(ConsoleStringsTest, EveryStringIdTheCodeLoadsHasAText) {
  const std::vector<LoadedStringId> ids = StringIdsInCode();
  const auto seen = [&ids](std::uint32_t id) {
    return std::any_of(ids.begin(), ids.end(),
                       [id](const LoadedStringId& loaded) { return loaded.id == id; });
  };
  // Both ways of naming an id are seen: constants of the core and of the
  // console, numbers given to LoadString (the main window's engine boxes).
  EXPECT_TRUE(seen(kStrEngineReadError));
  EXPECT_TRUE(seen(kIdsBrowserLaunchFailed));
  EXPECT_TRUE(seen(kIdsConsoleOutOfMemory));
  EXPECT_TRUE(seen(57763));
  EXPECT_TRUE(seen(57781));
  for (const LoadedStringId& loaded : ids) {
    std::string text;
    EXPECT_TRUE(platform::res::LoadString(loaded.id, &text)) << loaded.id << " " << loaded.where;
    EXPECT_FALSE(text.empty()) << loaded.id << " " << loaded.where;
  }
}

TEST_F(ConsoleStringsTest, ProtocolMaskTextsComeFromTheProgramsTable) {
  EXPECT_EQ("TCP incoming", ProtocolMaskText(1));
  EXPECT_EQ("UDP in/out", ProtocolMaskText(12));
  EXPECT_EQ("all", ProtocolMaskText(15));
  EXPECT_EQ("various", ProtocolMaskText(6));
}

}  // namespace
