#include "platform/ui/program_icon.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_prefix.h"

namespace platform::ui {
namespace {

// Desktop entries of this test only, in place before anything reads them.
const std::filesystem::path& DataDir() {
  static const std::filesystem::path dir = [] {
    char pattern[] = "/tmp/rlx-icons-XXXXXX";
    const char* made = mkdtemp(pattern);
    const std::filesystem::path root = made != nullptr ? made : "/tmp";
    std::filesystem::create_directories(root / "applications");
    std::ofstream(root / "applications" / "rlx-sleeper.desktop")
        << "[Desktop Entry]\nType=Application\nName=Sleeper\nExec=/bin/sleep %f\nIcon=utilities-terminal\n";
    // Found through the search path, not an absolute Exec.
    std::ofstream(root / "applications" / "rlx-echo.desktop")
        << "[Desktop Entry]\nType=Application\nName=Echo\nExec=echo\nIcon=/usr/share/pixmaps/echo.png\n";
    setenv("XDG_DATA_DIRS", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    return root;
  }();
  return dir;
}
const bool kDataDirSet = !DataDir().empty();

// Windows-form paths need a prefix's drive map.
class ProgramIconTest : public ::testing::Test {
  rlx_test::ScopedTempPrefix prefix_;
};

TEST_F(ProgramIconTest, HostProgramsShowTheirDesktopEntrysIconAndOthersAGenericOne) {
  struct Case {
    const char* path;
    std::string icon;
  };
  // /bin/sleep is also reached through links (/bin -> /usr/bin on merged
  // systems): paths are compared once resolved.
  const std::string sleep_path = std::filesystem::canonical("/bin/sleep").string();
  for (const Case& c : {Case{"Z:\\bin\\sleep", "utilities-terminal"}, Case{sleep_path.c_str(), "utilities-terminal"},
                        Case{"/bin/echo", "/usr/share/pixmaps/echo.png"}, Case{"Z:\\bin\\true", kGenericExecutableIcon},
                        Case{"C:\\Program Files\\App\\app.exe", kGenericProgramIcon}}) {
    EXPECT_EQ(ProgramIconSource(c.path), c.icon) << c.path;
  }
}

TEST_F(ProgramIconTest, EachListAddsAnIconOnceAndFindsItByPathWithoutCase) {
  ImageList images;
  ProgramIcons icons(images);
  const int sleeper = icons.IconIndex("Z:\\bin\\sleep");
  EXPECT_EQ(icons.IconIndex("z:\\BIN\\SLEEP"), sleeper);
  const int app = icons.IconIndex("C:\\Apps\\a.exe");
  // Another program with the same icon shares its image.
  EXPECT_EQ(icons.IconIndex("C:\\Apps\\b.exe"), app);
  EXPECT_NE(app, sleeper);
  EXPECT_EQ(images.count(), 2);
  EXPECT_EQ(images.source(sleeper), "utilities-terminal");
}

}  // namespace
}  // namespace platform::ui
