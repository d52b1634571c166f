#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/fs/path_map.h"
#include "platform/process/module_path.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "tests/support/ui_fixture.h"

namespace platform::ui {
namespace {

using MessageBoxTest = rlx_test::UiTest;

TEST_F(MessageBoxTest, ScriptedAnswersAndRecording) {
  headless::QueueMessageBoxAnswer(kIdCancel);
  EXPECT_EQ(MessageBox(kNoWindow, "Delete?", "RLX", kMbOkCancel | kMbIconQuestion), kIdCancel);
  EXPECT_EQ(MessageBox(kNoWindow, "Sure?", "RLX", kMbYesNo), kIdYes);  // unscripted: first button
  ASSERT_EQ(headless::MessageBoxes().size(), 2u);
  EXPECT_EQ(headless::MessageBoxes()[0].text, "Delete?");
  EXPECT_EQ(headless::MessageBoxes()[0].type, kMbOkCancel | kMbIconQuestion);
}

TEST_F(MessageBoxTest, WorkerBoxIsShownByTheUiThread) {
  headless::QueueMessageBoxAnswer(kIdNo);
  int answer = 0;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = MessageBox(kNoWindow, "The engine is not loaded", "RLX", kMbYesNo | kMbIconError);
    done = true;
  });
  ASSERT_TRUE(RunLoopForTest([&] { return done.load(); }, 100000));
  worker.join();
  EXPECT_EQ(answer, kIdNo);
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
}

// A program that has not started the toolkit (or has shut it down) must
// not hang on a box that no thread could show.
TEST(MessageBoxWithoutUiTest, FailsInsteadOfWaiting) {
  headless::Reset();
  ASSERT_FALSE(IsUiStarted());
  EXPECT_EQ(MessageBox(kNoWindow, "text", "caption", kMbOk), 0);
  EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(MessageBoxTest, FileChooserTakesScriptedAnswersAndParsesFilters) {
  headless::QueueFileDialogAnswer("C:\\Program Files\\App\\app.exe");
  FileDialogOptions options;
  options.filter = "Program Files (*.exe)|*.exe|Library Files (*.dll)|*.dll;*.ocx|All Files (*.*)|*.*||";
  options.initial_file = "C:\\old.exe";
  EXPECT_EQ(GetOpenFileName(kNoWindow, options), "C:\\Program Files\\App\\app.exe");
  EXPECT_EQ(GetOpenFileName(kNoWindow, options), std::nullopt);
  ASSERT_EQ(headless::FileDialogs().size(), 2u);
  EXPECT_EQ(headless::FileDialogs()[0].initial_file, "C:\\old.exe");

  const auto filters = ParseFileFilter(options.filter);
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[1].description, "Library Files (*.dll)");
  EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.dll", "*.ocx"}));
  EXPECT_EQ(filters[2].patterns, (std::vector<std::string>{"*.*"}));
}

// The chooser opens inside the prefix: at the initial file when it exists,
// in its folder when only the folder does, and otherwise in the program
// folder (or its nearest existing parent), never on the toolkit's recent
// files. The prefix's drives are offered as places.
TEST_F(MessageBoxTest, FileChooserOpensInThePrefix) {
  namespace fs = std::filesystem;
  const fs::path program_files = prefix_.drive_c() / "Program Files";
  const fs::path app = program_files / "App";
  fs::create_directories(app);
  { std::ofstream(app / "app.exe") << "MZ"; }
  struct Case {
    std::string initial_file;
    fs::path folder;
    fs::path file;
  };
  const Case cases[] = {
      {"", program_files, {}},  // the program folder is not installed: its parent
      {"C:\\Program Files\\App\\app.exe", app, app / "app.exe"},
      {"c:\\program files\\app\\gone.exe", app, {}},
      {"C:\\Gone\\gone.exe", program_files, {}},
      {(app / "app.exe").string(), app, app / "app.exe"},  // a host path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial_file);
    headless::Reset();
    FileDialogOptions options;
    options.initial_file = c.initial_file;
    EXPECT_EQ(GetOpenFileName(kNoWindow, options), std::nullopt);
    ASSERT_EQ(headless::FileDialogs().size(), 1u);
    const FileDialogStart& start = headless::FileDialogs()[0].start;
    EXPECT_EQ(start.folder, c.folder);
    EXPECT_EQ(start.file, c.file);
    EXPECT_EQ(start.places, (std::vector<fs::path>{prefix_.drive_c(), "/"}));
  }

  // Once the program folder exists the chooser starts in it.
  fs::create_directories(HostPathOf(ProgramFolder()));
  headless::Reset();
  EXPECT_EQ(GetOpenFileName(kNoWindow, FileDialogOptions{}), std::nullopt);
  ASSERT_EQ(headless::FileDialogs().size(), 1u);
  EXPECT_EQ(headless::FileDialogs()[0].start.folder, HostPathOf(ProgramFolder()));
}

}  // namespace
}  // namespace platform::ui
