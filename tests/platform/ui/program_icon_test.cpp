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

// Pages name a program's icon by an id the host issued; the host answers
// only exactly that name with the icon it issued the id for.
TEST_F(ProgramIconTest, PagesNameIconsByIssuedIdsOnly) {
  // Host programs with an icon of their own get an id; others show the
  // page's generic picture.
  const std::string sleeper = ProgramIconId("Z:\\bin\\sleep");
  const std::string echo = ProgramIconId("/bin/echo");
  ASSERT_FALSE(sleeper.empty());
  ASSERT_FALSE(echo.empty());
  EXPECT_NE(sleeper, echo);
  EXPECT_EQ(ProgramIconId("z:\\BIN\\sleep"), sleeper);  // one id per icon
  EXPECT_EQ(ProgramIconId("Z:\\bin\\true"), "");
  EXPECT_EQ(ProgramIconId("C:\\Program Files\\App\\app.exe"), "");
  EXPECT_EQ(ProgramIconId(""), "");

  EXPECT_EQ(IssuedPageIcon("program-icons/" + sleeper + ".png"),
            std::optional<std::string>("utilities-terminal"));
  EXPECT_EQ(IssuedPageIcon("program-icons/" + echo + ".png"),
            std::optional<std::string>("/usr/share/pixmaps/echo.png"));
  for (const std::string& name : std::vector<std::string>{
           "program-icons/" + sleeper, "program-icons/0" + sleeper + ".png",
           "program-icons/-" + sleeper + ".png", "program-icons/" + sleeper + ".PNG",
           "program-icons/" + sleeper + ".png.png", "program-icons/ 1.png", "program-icons/1/../2.png",
           "program-icons//usr/share/pixmaps/echo.png", "program-icons/../icons/100.png",
           "program-icons/100000.png", "program-icons/4294967297.png", "program-icons/.png", "program-icons/",
           "Program-Icons/" + sleeper + ".png", "icons/" + sleeper + ".png", sleeper}) {
    EXPECT_EQ(IssuedPageIcon(name), std::nullopt) << name;
  }
  // The whole folder is the host's, in any case; nothing else is.
  EXPECT_TRUE(IsPageIconName("program-icons/x"));
  EXPECT_TRUE(IsPageIconName("Program-Icons/1.png"));
  EXPECT_FALSE(IsPageIconName("program-icons"));
  EXPECT_FALSE(IsPageIconName("icons/100.png"));
}

}  // namespace
}  // namespace platform::ui
