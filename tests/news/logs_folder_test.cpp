/*
 * Checks that asking for the logs folder both names and creates it, under the default program
 * folder and under one given in the prefix settings, and that the version resource's text agrees
 * with its numbers.
 */
#include "news/logs_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "news/news_resources.h"
#include "platform/fs/prefix.h"
#include "platform/res/resource_bundle.h"
#include "tests/support/temp_prefix.h"

namespace {

TEST(LogsFolderTest, CreatedUnderTheProgramFolder) {
  rlx_test::ScopedTempPrefix prefix;
  platform::res::InstallResources(NewsResourceBundle());
  EXPECT_EQ(GetLogsFolder(), "C:\\Program Files\\Norvane\\Vudizevi Zadozazo\\Logs\\");
  EXPECT_TRUE(std::filesystem::is_directory(prefix.drive_c() / "Program Files/Norvane/Vudizevi Zadozazo/Logs"));

  std::ofstream(prefix.root() / "settings", std::ios::app) << "program_folder=C:\\Apps\\Firewall\n";
  platform::SetPrefixRoot(prefix.root());  // reads the settings again
  EXPECT_EQ(GetLogsFolder(), "C:\\Apps\\Firewall\\Logs\\");
  EXPECT_TRUE(std::filesystem::is_directory(prefix.drive_c() / "Apps/Firewall/Logs"));
}

TEST(NewsResourcesTest, ProductVersionIsFourDottedFields) {
  const platform::res::VersionTable version = NewsResourceBundle().version;
  // The table is held by value, so this reference stays valid once the bundle is gone. Fields 1,
  // 0, 0 and 9 would have to come with the text 1.0.0.9.
  const auto& v = version.product_version;
  EXPECT_EQ(version.product_version_text, std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
                                              std::to_string(v[2]) + "." + std::to_string(v[3]));
  EXPECT_EQ(version.original_file_name, "rlxnews.exe");
  EXPECT_FALSE(version.translations.empty());
}

}  // namespace
