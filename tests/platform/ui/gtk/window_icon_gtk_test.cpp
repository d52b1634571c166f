// Window icons as the window manager reads them (_NET_WM_ICON), and the
// program icons the res: scheme draws for pages: only ids it issued are
// answered, and nothing a page can name reaches another image or file.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/res/resource_bundle.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/program_icon.h"
#include "platform/ui/web_view.h"
#include "tests/support/ui_display.h"

std::span<const platform::res::BinaryResource> UiGtkTestPages();

namespace platform::ui {
namespace {

DialogTemplate PixelTemplate(const char* title) {
  DialogTemplate t;
  t.title = title;
  t.pixel_units = true;
  t.cx = 200;
  t.cy = 80;
  return t;
}

void InstallTestResources() {
  res::ResourceBundle bundle;
  bundle.binaries = UiGtkTestPages();
  res::InstallResources(bundle);
}

const std::vector<Size> kAllSizes = {{16, 16}, {32, 32}, {48, 48}};

TEST(WindowIconGtkTest, TheWindowManagerSeesTheWindowsOwnIconElseTheProgramsDefault) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  InstallTestResources();
  Dialog own(PixelTemplate("own icon"));
  ASSERT_TRUE(own.Create());
  own.SetIcon("res:badge.png");
  own.Show(true);
  gtk::PaintForTest(own);
  EXPECT_EQ(gtk::WindowIconSizesForTest(own), kAllSizes);

  // No icon of its own and no default yet: nothing for the window manager.
  Dialog plain(PixelTemplate("plain"));
  ASSERT_TRUE(plain.Create());
  plain.Show(true);
  gtk::PaintForTest(plain);
  EXPECT_TRUE(gtk::WindowIconSizesForTest(plain).empty());
  // The default reaches a window that is already shown.
  SetDefaultWindowIcon("res:badge.png");
  gtk::PaintForTest(plain);
  EXPECT_EQ(gtk::WindowIconSizesForTest(plain), kAllSizes);
  SetDefaultWindowIcon("");
  // An icon that cannot be loaded leaves the window without one.
  own.SetIcon("res:missing.png");
  gtk::PaintForTest(own);
  EXPECT_TRUE(gtk::WindowIconSizesForTest(own).empty());
  own.DestroyWindow();
  plain.DestroyWindow();
}

// The size of the PNG in `bytes`, {0, 0} when it is not one.
Size PngSize(const std::vector<std::uint8_t>& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  Size size;
  if (gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    size = {gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return size;
}

TEST(WindowIconGtkTest, PagesGetTheIconsIssuedToThemAndNothingElseFromTheIconFolder) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  InstallTestResources();
  // A file the host chose (a desktop entry's icon) and one it never issued.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "rlx-page-icons";
  std::filesystem::create_directories(dir);
  const std::filesystem::path chosen = dir / "chosen.png";
  const std::filesystem::path secret = dir / "secret.png";
  const auto badge = res::FindResource("badge.png");
  ASSERT_TRUE(badge.has_value());
  for (const auto& path : {chosen, secret}) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(badge->data()), static_cast<std::streamsize>(badge->size()));
  }
  const std::string chosen_id = PageIconId(chosen.string());
  const std::string res_id = PageIconId("res:badge.png");
  ASSERT_FALSE(chosen_id.empty());
  ASSERT_NE(chosen_id, res_id);

  const std::string program = ProgramPath();
  const auto served = [&](const std::string& name) {
    return gtk::ResUrlBytesForTest(BuildResUrl(program, name));
  };
  // Issued icons are drawn at the pages' size, whatever their own.
  for (const std::string& id : {chosen_id, res_id}) {
    const auto bytes = served("program-icons/" + id + ".png");
    ASSERT_TRUE(bytes.has_value()) << id;
    EXPECT_EQ(PngSize(*bytes), (Size{kPageIconSize, kPageIconSize})) << id;
  }
  // The program's own resources are served as before.
  EXPECT_TRUE(served("badge.png").has_value());
  // Anything else in the icon folder is answered with nothing: ids never
  // issued, other spellings of an id, paths, and the program's own files.
  for (const std::string& name : std::vector<std::string>{
           "program-icons/999999.png", "program-icons/0.png", "program-icons/0" + chosen_id + ".png",
           "program-icons/" + chosen_id, "program-icons/" + chosen_id + ".png/",
           "program-icons/+" + chosen_id + ".png", "program-icons/" + chosen_id + ".png?x",
           "program-icons/../badge.png", "program-icons/badge.png", "program-icons/" + secret.string(),
           "program-icons/" + secret.string() + ".png", "program-icons/../../../../" + secret.string(),
           "program-icons//" + secret.string(), "PROGRAM-ICONS/x.png",
           "program-icons/99999999999999999999.png", "program-icons/.png", "program-icons/"}) {
    EXPECT_FALSE(served(name).has_value()) << name;
  }
  // Percent-encoded names are decoded before the check.
  EXPECT_FALSE(
      gtk::ResUrlBytesForTest(BuildResUrl(program, "") + "program-icons/%2e%2e/badge.png").has_value());
  // Another program's icons are not this program's.
  EXPECT_FALSE(gtk::ResUrlBytesForTest(BuildResUrl("/usr/bin/other", "program-icons/" + chosen_id + ".png"))
                   .has_value());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::ui
