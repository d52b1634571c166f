// The program folder from the prefix, the Logs folder and file creation.
#include "core/util/logs_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fs/file.h"
#include "platform/fs/path_map.h"
#include "platform/fs/prefix.h"
#include "platform/process/module_path.h"
#include "platform/res/resource_bundle.h"
#include "tests/support/temp_prefix.h"

namespace {

TEST(LogsFolderTest, TheLogsFolderLiesInTheConfiguredProgramFolder) {
  rlx_test::ScopedTempPrefix prefix;
  EXPECT_EQ("C:\\Program Files\\Norvane\\Vudizevi Zadozazo\\RLX.exe", platform::ModuleFileName());
  EXPECT_EQ("C:\\Program Files\\Norvane\\Vudizevi Zadozazo\\Logs\\", GetLogsFolder());
  EXPECT_TRUE(std::filesystem::is_directory(prefix.drive_c() / "Program Files/Norvane/Vudizevi Zadozazo/Logs"));

  std::ofstream(prefix.root() / "settings", std::ios::app) << "program_folder=C:\\Firewall\\\n";
  platform::SetPrefixRoot(prefix.root());  // drops the cached settings
  platform::res::ResourceBundle bundle;
  bundle.version.original_file_name = "rlxnews.exe";
  platform::res::InstallResources(bundle);
  EXPECT_EQ("C:\\Firewall\\rlxnews.exe", platform::ModuleFileName());
  EXPECT_EQ("C:\\Firewall\\Logs\\", GetLogsFolder());
  platform::res::InstallResources({});
}

TEST(LogsFolderTest, DirectoryChainsAndFilesForEveryone) {
  rlx_test::ScopedTempPrefix prefix;
  EXPECT_TRUE(CreateDirectoryChain("C:\\a\\b\\c"));
  EXPECT_FALSE(CreateDirectoryChain("C:\\a\\b\\c"));  // there already
  EXPECT_TRUE(std::filesystem::is_directory(prefix.drive_c() / "a/b/c"));
  // With a final backslash the whole path is made at that backslash, so
  // the last creation finds it there: false, and the folder exists.
  EXPECT_FALSE(CreateDirectoryChain("C:\\x\\y\\"));
  EXPECT_TRUE(std::filesystem::is_directory(prefix.drive_c() / "x/y"));

  const std::string path = "C:\\a\\b\\c\\file.log";
  std::ofstream(prefix.drive_c() / "a/b/c/file.log") << "kept";
  CreateFileForEveryone(path, true);
  EXPECT_EQ(4u, std::filesystem::file_size(prefix.drive_c() / "a/b/c/file.log"));
  CreateFileForEveryone(path, false);
  EXPECT_EQ(0u, std::filesystem::file_size(prefix.drive_c() / "a/b/c/file.log"));

  // A file another holds exclusively stays as it is.
  std::ofstream(prefix.drive_c() / "a/b/c/file.log") << "held";
  platform::File holder;
  ASSERT_EQ(platform::kSuccess, holder.Open(path, platform::OpenMode::kReadWrite, platform::File::kExclusive));
  CreateFileForEveryone(path, false);
  EXPECT_EQ(4u, std::filesystem::file_size(prefix.drive_c() / "a/b/c/file.log"));
}

}  // namespace
