// The splash window (shown once, of the picture's size, and the main
// window shown when it goes), what the console knows of a program, and the
// icon cache's "system".
#include <gtest/gtest.h>

#include <fstream>

#include "console/app/app_info.h"
#include "console/app/firewall_app.h"
#include "console/app/splash_window.h"
#include "core/util/app_database.h"
#include "platform/db/read_only_db.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/drawing.h"
#include "resources/console_resources.h"
#include "tests/console/app/fake_main_window.h"
#include "tests/support/pe_image.h"
#include "tests/support/ui_fixture.h"

namespace {

// Adds the console's resources to the UI fixture. The splash instance and its enabling flag
// outlive a single test body, so TearDown resets both, and it does so while the base fixture's UI
// is still up.
class SplashTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::res::InstallResources(ConsoleResourceBundle());
  }
  void TearDown() override {
    if (CSplashBitmapWnd* splash = CSplashBitmapWnd::instance()) splash->DestroyWindow();
    EnableSplashScreen(FALSE);
    platform::res::InstallResources({});
    UiTest::TearDown();
  }
};

TEST_F(SplashTest, TheStartUpPictureIsBitmap211OfItsSize) {
  const auto bitmap = platform::ui::Bitmap::FromResource(kSplashBitmap);
  ASSERT_TRUE(bitmap.has_value());
  EXPECT_EQ(400, bitmap->width());
  EXPECT_EQ(267, bitmap->height());
}

// The status line lies on the picture's plain sky, where it overwrites no
// text of the picture: each row of the picture under it is of one colour
// (the sky's gradient runs from top to bottom). It reads "Starting..."
// until the first step is reported.
TEST_F(SplashTest, TheStatusLineLiesOnPlainSky) {
  EnableSplashScreen(TRUE);
  ShowSplashScreen(nullptr);
  CSplashBitmapWnd* splash = CSplashBitmapWnd::instance();
  ASSERT_NE(nullptr, splash);
  EXPECT_EQ(splash->status_text(), "Starting...");
  platform::ui::Control* status = splash->GetDlgItem(kSplashStatusId);
  ASSERT_NE(nullptr, status);
  const platform::ui::Rect line = status->rect();
  const auto bitmap = platform::ui::Bitmap::FromResource(kSplashBitmap);
  ASSERT_TRUE(bitmap.has_value());
  // The loops below stop short of right and bottom, so an edge equal to the picture's size still
  // reads inside it: with a width of 400, the last x is 399.
  ASSERT_LE(line.right, bitmap->width());
  ASSERT_LE(line.bottom, bitmap->height());
  int odd_pixels = 0;
  for (int y = line.top; y < line.bottom; ++y) {
    for (int x = line.left; x < line.right; ++x) {
      // The row's leftmost pixel is the reference, so a change of colour from one row to the next
      // is accepted while a change within a row is counted.
      if (bitmap->PixelAt(x, y) != bitmap->PixelAt(line.left, y)) ++odd_pixels;
    }
  }
  EXPECT_EQ(odd_pixels, 0);
}

TEST_F(SplashTest, ShownOnceWhenEnabledAtThePicturesSize) {
  // The first call comes before enabling and must create nothing; the same call after enabling
  // creates the window.
  ShowSplashScreen(nullptr);
  EXPECT_EQ(nullptr, CSplashBitmapWnd::instance());  // not enabled
  EnableSplashScreen(TRUE);
  ShowSplashScreen(nullptr);
  CSplashBitmapWnd* splash = CSplashBitmapWnd::instance();
  ASSERT_NE(nullptr, splash);
  EXPECT_TRUE(splash->visible());
  EXPECT_FALSE(splash->dialog_template().caption);
  EXPECT_EQ(400, splash->rect().width());
  EXPECT_EQ(267, splash->rect().height());
  // The picture, and the status line of the start-up steps.
  ASSERT_EQ(2u, splash->children().size());
  auto* picture = dynamic_cast<platform::ui::StaticText*>(splash->children()[0]);
  ASSERT_NE(nullptr, picture);
  EXPECT_TRUE(picture->shows_bitmap());
  // For a static control that shows a bitmap, the text holds the resource name and not words to
  // display.
  EXPECT_EQ(kSplashBitmap, picture->text());
  EXPECT_EQ(400, picture->rect().width());
  // A further call while the splash is up must keep the same window; the count of shown windows
  // would reveal a second one.
  ShowSplashScreen(nullptr);
  EXPECT_EQ(splash, CSplashBitmapWnd::instance());
  EXPECT_EQ(1u, platform::ui::headless::ShownWindows().size());
}

TEST_F(SplashTest, HidingShowsTheMainWindowUnlessStartedAtLogOnWithoutShowWindow) {
  struct Case {
    const char* command_line;
    bool show_window;
    bool main_shown;
  };
  // An empty command line shows the main window even with the setting off. With the log-on switch
  // the setting decides: off keeps the window hidden, on shows it. The upper-case spelling also
  // checks that case is ignored.
  for (const Case& c : {Case{"", false, true}, Case{"sysrestart", false, false}, Case{"SYSRESTART", true, true}}) {
    rlx_test::StartupSeen seen;
    CFirewallApp app;
    app.m_prompt.set_show_window(c.show_window);
    bool shown = false;
    // The fake main window ends the loop at once; the splash is hidden
    // while the window still exists.
    app.InitInstance(c.command_line, rlx_test::FakeMainFactory(seen, false, [&] {
      // Hiding and reading the visibility both happen inside the loop, because InitInstance takes
      // the main window down before it returns and there would be no handle left to ask.
      CSplashBitmapWnd::HideSplashScreen();
      shown = platform::ui::FromHandle(app.main_window()->MainWindowHandle())->visible();
      platform::ui::PostQuitMessage(0);
    }));
    EXPECT_EQ(c.main_shown, shown) << c.command_line;
    EXPECT_EQ(nullptr, CSplashBitmapWnd::instance());
    // The splash follows the switch alone: the third case shows the main window but still starts
    // without a splash.
    EXPECT_EQ(!IsSysRestart(c.command_line), seen.splash_shown);
  }
}

class AppInfoTest : public rlx_test::UiTest {
 protected:
  // Writes the bytes below the test's own drive folder and returns the path in the C: form that
  // the code under test takes.
  std::string WriteProgram(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(prefix_.drive_c() / "Apps");
    std::ofstream(prefix_.drive_c() / "Apps" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return "C:\\Apps\\" + name;
  }
  platform::CriticalSection lock_;
};

TEST_F(AppInfoTest, VersionResourceOrNothing) {
  rlx_test::PeImageLayout layout;
  // The four numbers are joined with dots in the record, giving 2.4.0.112.
  layout.file_version = {2, 4, 0, 112};
  const std::string known = WriteProgram("app.exe", rlx_test::BuildPeImage(layout));
  layout.tables = {{"040904b0", {{"FileDescription", "No company"}}}};
  const std::string partial = WriteProgram("partial.exe", rlx_test::BuildPeImage(layout));
  // A script's first bytes under an .exe name: with no version resource to read, the status is "0"
  // and a fixed sentence replaces the record.
  const std::string plain = WriteProgram("script.exe", {'#', '!', '/', 'b', 'i', 'n'});
  std::string status, info;
  GetApplicationInfo(lock_, &status, &info, known);
  EXPECT_EQ("2", status);
  // The fields are path, version, company, risk and description, parted by "|" and closed by "^".
  // A version resource carries no risk, hence "Unknown" in the fourth place.
  EXPECT_EQ(known + "|2.4.0.112|Tessaro Software|Unknown|App updater^", info);
  GetApplicationInfo(lock_, &status, &info, partial);
  EXPECT_EQ(partial + "|2.4.0.112|Unknown|Unknown|No company^", info);
  GetApplicationInfo(lock_, &status, &info, plain);
  EXPECT_EQ("0", status);
  EXPECT_EQ("File description not available!", info);
}

TEST_F(AppInfoTest, DatabaseRowsComeFirstAsOneRecordEach) {
  const std::string path = WriteProgram("app.exe", rlx_test::BuildPeImage(rlx_test::PeImageLayout{}));
  // HashFileSha1Hex works in place: the string goes in as the path and comes back as the digest,
  // which is why a copy of the path is passed.
  std::string digest = path;
  ASSERT_TRUE(HashFileSha1Hex(&digest));
  const auto folder = prefix_.drive_c() / "Program Files" / "Norvane" / "Vudizevi Zadozazo";
  std::filesystem::create_directories(folder);
  std::string error;
  // Both Ver_Hash rows carry this file's digest, with versions 2.4 and 2.5, so one program matches
  // twice. The name, risk and description come through the ids in the other tables.
  ASSERT_TRUE(platform::BuildDatabaseFromSql(
      (folder / "data.edb").string(),
      "CREATE TABLE Company (Company_ID, Company_Name); CREATE TABLE SecurityRisk (Security_ID, Security_Risk);"
      "CREATE TABLE Executable (Exe_ID, Company, Security_Risk, Description);"
      "CREATE TABLE Ver_Hash (Exe_ID, File_Version, Sha1_Hash);"
      "INSERT INTO Company VALUES (1, 'Tessaro'); INSERT INTO SecurityRisk VALUES (1, 'Low');"
      "INSERT INTO Executable VALUES (1, 1, 1, 'App');"
      "INSERT INTO Ver_Hash VALUES (1, '2.4', '" +
          digest + "'), (1, '2.5', '" + digest + "');",
      &error))
      << error;
  std::string status, info;
  GetApplicationInfo(lock_, &status, &info, path);
  // Status "1" marks an answer from the database, against "2" for the version resource and "0" for
  // neither.
  EXPECT_EQ("1", status);
  // The two matches follow one another in a single string, and the closing "^" of the first is
  // what separates them.
  EXPECT_EQ(path + "|2.4|Tessaro|Low|App^" + path + "|2.5|Tessaro|Low|App^", info);
}

TEST_F(AppInfoTest, SystemUsesTheSvchostIconAndIsCachedUnderItsPath) {
  const std::string svchost = "C:\\Windows\\System32\\svchost.exe";
  std::vector<IconCacheEntry> cache;
  IconCacheEntry entry;
  int index = -1;
  // False means the icon was not cached yet; the call still fills the entry and gives its place,
  // 0, in the cache.
  EXPECT_FALSE(GetAppIconIndex(lock_, svchost, "SYSTEM", &entry, &index, &cache));
  EXPECT_EQ(0, index);
  EXPECT_EQ(svchost, entry.path);
  EXPECT_FALSE(entry.icon.empty());
  // Reset so that the 0 expected next must come from the second call and not be left over from the
  // first.
  index = -1;
  // The path in another case finds the entry that "SYSTEM" made, so the key is the svchost path
  // compared without regard to case.
  EXPECT_TRUE(GetAppIconIndex(lock_, svchost, "c:\\windows\\system32\\SVCHOST.EXE", &entry, &index, &cache));
  EXPECT_EQ(0, index);
  // A different path is a miss and is appended at index 1. The final size of 2 shows that the hit
  // before it added nothing.
  EXPECT_FALSE(GetAppIconIndex(lock_, svchost, "C:\\Apps\\app.exe", &entry, &index, &cache));
  EXPECT_EQ(1, index);
  EXPECT_EQ(2u, cache.size());
}

}  // namespace
