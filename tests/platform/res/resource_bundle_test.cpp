/*
 * Checks the installed resource bundle: strings by number, the version table and the embedded
 * files by name. The fixture installs a known bundle before each test, which also replaces
 * whatever the previous test left, since the installed bundle is shared by the whole process. The
 * lookups are free functions that read from it, so InstallResources has to run before them.
 */
#include "platform/res/resource_bundle.h"

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

// Generated from tests/platform/res/data by rlx_embed_files().
std::span<const platform::res::BinaryResource> ResTestResources();

namespace platform::res {
namespace {

// Reads in binary mode so the bytes can be compared exactly with the embedded ones. A file that
// can't be opened is reported here and gives an empty string.
std::string ReadDataFile(const std::string& name) {
  std::ifstream in(std::string(RLX_RES_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << name;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The length comes from the span, so NUL bytes are kept in the comparison.
std::string AsText(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

class ResourceBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResourceBundle bundle;
    // String 103 is present but empty, which lets the tests tell it from a number that doesn't
    // exist.
    bundle.strings = {{101, "Firewall"}, {102, "%1 wants to reach %2"}, {103, ""}};
    bundle.version.file_version = {2, 1, 0, 17};
    bundle.version.product_name = "Firewall";
    bundle.version.translations = {{0x0409, 1252}};
    bundle.binaries = ResTestResources();
    InstallResources(bundle);
  }
};

TEST_F(ResourceBundleTest, StringsByIdWithMissingOnesTold) {
  EXPECT_EQ(LoadString(101), "Firewall");
  EXPECT_EQ(LoadString(999), "");
  // The text is filled beforehand to show that LoadString clears it both for an empty string and
  // for a missing one; only the return value tells the two apart.
  std::string text = "sentinel";
  EXPECT_TRUE(LoadString(103, &text));  // present but empty
  EXPECT_EQ(text, "");
  text = "sentinel";
  EXPECT_FALSE(LoadString(999, &text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(FormatString(102, {"app.exe", "10.0.0.1"}), "app.exe wants to reach 10.0.0.1");
  EXPECT_EQ(FormatString(999, {"x"}), "");
}

TEST_F(ResourceBundleTest, InstallingAgainReplacesTheBundle) {
  // This bundle has one string and nothing else. The old string 102, the page and the translations
  // must be gone, so installing replaces everything and merges nothing.
  ResourceBundle other;
  other.strings = {{101, "Other"}};
  InstallResources(other);
  EXPECT_EQ(LoadString(101), "Other");
  EXPECT_EQ(LoadString(102), "");
  EXPECT_FALSE(FindResource("pages/main.html").has_value());
  EXPECT_TRUE(ProgramVersion().translations.empty());
}

TEST_F(ResourceBundleTest, VersionTableAsInstalled) {
  VersionTable version = ProgramVersion();
  EXPECT_EQ(version.file_version, (std::array<std::uint16_t, 4>{2, 1, 0, 17}));
  EXPECT_EQ(version.product_name, "Firewall");
  ASSERT_EQ(version.translations.size(), 1u);
  EXPECT_EQ(version.translations[0], (Translation{0x0409, 1252}));
}

TEST_F(ResourceBundleTest, EmbeddedBytesEqualTheDataFiles) {
  ASSERT_EQ(ResTestResources().size(), 3u);
  for (const char* name : {"pages/Main.html", "images/all_bytes.bin", "empty.txt"}) {
    auto bytes = FindResource(name);
    ASSERT_TRUE(bytes.has_value()) << name;
    EXPECT_EQ(AsText(*bytes), ReadDataFile(name)) << name;
  }
}

TEST_F(ResourceBundleTest, NamesCompareWithoutAsciiCase) {
  auto exact = FindResource("pages/Main.html");
  ASSERT_TRUE(exact.has_value());
  for (const char* name : {"pages/main.html", "PAGES/MAIN.HTML", "Pages/MaIn.HtMl"}) {
    auto found = FindResource(name);
    ASSERT_TRUE(found.has_value()) << name;
    // Compares addresses, not contents: each spelling must lead to the same embedded bytes.
    EXPECT_EQ(found->data(), exact->data()) << name;
  }
  // Only case is forgiven. The folder, the full extension and the forward slash all have to match.
  for (const char* name : {"Main.html", "pages/Main.htm", "pages\\Main.html", "/pages/Main.html", ""})
    EXPECT_FALSE(FindResource(name).has_value()) << name;
}

// Pages look strings up on worker threads while a test (or a language
// switch) installs another bundle; a lookup must see one bundle or the other.
TEST_F(ResourceBundleTest, LookupsDuringInstallSeeOneBundle) {
  ResourceBundle other;
  other.strings = {{101, "Other"}};
  std::thread reader([] {
    for (int i = 0; i < 2000; ++i) {
      std::string text = LoadString(101);
      // An empty text would mean that the lookup hit a moment with no bundle or a half-installed
      // one.
      if (text != "Firewall" && text != "Other") ADD_FAILURE() << text;
    }
  });
  // Repeated installs give the reader many chances to meet a replacement in progress.
  for (int i = 0; i < 200; ++i) InstallResources(other);
  reader.join();
  EXPECT_EQ(LoadString(101), "Other");
}

}  // namespace
}  // namespace platform::res
