/*
 * Checks how the command that opens a web address is built from the registry entries of a file
 * type, and how it is run. Each registration leads from the extension to a type name and from
 * there to the type's open command. One case launches a shell script that writes its arguments to
 * a file, so the quoting is judged by what the program received. Another names a program that does
 * not exist and looks for the error box in the headless toolkit's record.
 */
#include "core/util/browser.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/fs/path_map.h"
#include "platform/registry/reg_key.h"
#include "platform/ui/headless/headless.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/ui_fixture.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

// An empty value name means the key's default value. The size counts the terminating zero, hence
// the + 1.
void SetDefaultText(const std::string& path, const std::string& text,
                    platform::RegType type = platform::kRegSz) {
  RegKey key;
  ASSERT_EQ(RegKey::Create(RegRoot::kClassesRoot, path, platform::kKeyAllAccess, nullptr, &key, nullptr),
            platform::kSuccess);
  ASSERT_EQ(key.SetValue("", type, text.c_str(), static_cast<std::uint32_t>(text.size() + 1)),
            platform::kSuccess);
}

// The headless toolkit runs on the test's thread, so a failure's message box
// is recorded rather than shown.
class BrowserTest : public rlx_test::UiTest {
 protected:
  void Register(const std::string& command) {
    SetDefaultText(".html", "htmlfile");
    SetDefaultText("htmlfile\\shell\\open\\command", command);
  }
};

TEST_F(BrowserTest, CommandTextFromTheFileType) {
  // Nothing is registered yet, so the fallback program is used, with the address after a space.
  EXPECT_EQ(GetDefaultBrowserCommand(".html", "iexplore", "http://a.example/"), "iexplore http://a.example/");

  Register(R"("C:\Browser\browser.exe" -nohome "%1")");
  EXPECT_EQ(GetDefaultBrowserCommand(".html", "iexplore", "http://a.example/"),
            R"("C:\Browser\browser.exe" -nohome "http://a.example/")");

  // Without a placeholder the address is appended to the command.
  Register(R"(C:\Browser\browser.exe)");
  EXPECT_EQ(GetDefaultBrowserCommand(".html", "iexplore", "http://a.example/"),
            R"(C:\Browser\browser.exe http://a.example/)");

  // Only "%1" right after the first "%" is a placeholder.
  Register(R"(browser.exe %2 %1)");
  EXPECT_EQ(GetDefaultBrowserCommand(".html", "x", "u"), "browser.exe %2 %1 u");

  // Only the value's type is wrong here; the extension still leads to htmlfile. A command that is
  // not text counts as none, so the fallback returns.
  SetDefaultText("htmlfile\\shell\\open\\command", "browser.exe", platform::kRegBinary);
  EXPECT_EQ(GetDefaultBrowserCommand(".html", "iexplore", "u"), "iexplore u");
}

TEST_F(BrowserTest, UrlReachesTheBrowserAsOneArgument) {
  rlx_test::ScopedTempDir dir;
  const std::filesystem::path script = dir.path() / "browser.sh";
  const std::filesystem::path out = dir.path() / "args.txt";
  // The script writes one argument per line to a .tmp file and renames it at the end. Once
  // args.txt exists it is complete, and the wait below cannot read half of it.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out.string()
                        << ".tmp\" && mv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
  chmod(script.c_str(), 0755);
  const std::string windows_script = *platform::MapToWindows(script);
  Register("\"" + windows_script + "\" -new \"%1\"");

  // The quote and the spaces would split the address into several arguments, and a shell would run
  // the parts in $( ) and backticks. It must arrive unchanged on one line.
  const std::string url = R"(http://a.example/?q=" -evil "x&y=$(id) `z`)";
  ASSERT_TRUE(LaunchBrowser(url));
  // Waits up to about 5 seconds. If the file never appears, the text read is empty and the
  // comparison fails.
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::stringstream args;
  args << in.rdbuf();
  EXPECT_EQ(args.str(), "-new\n" + url + "\n");
  EXPECT_TRUE(platform::ui::headless::MessageBoxes().empty());
}

TEST_F(BrowserTest, FailureShowsTheMessage) {
  Register(R"("C:\No Browser\missing.exe" "%1")");
  EXPECT_FALSE(LaunchBrowser("http://a.example/"));
  ASSERT_EQ(platform::ui::headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(platform::ui::headless::MessageBoxes()[0].type & platform::ui::kMbIconMask,
            platform::ui::kMbIconError);
}

}  // namespace
