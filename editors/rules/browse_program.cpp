/*
 * Opens the platform's file chooser with the program filter and the starting path, and turns a
 * chooser closed without a result into an empty string.
 */
#include "editors/rules/browse_program.h"

#include "editors/rules/editor_strings.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/message_box.h"

std::string BrowseProgram(platform::ui::Hwnd owner, const std::string& initial_path) {
  platform::ui::FileDialogOptions options;
  options.filter = platform::res::LoadString(kStrProgramFilter);
  options.default_extension = "exe";
  options.initial_file = initial_path;
  options.must_exist = true;
  return platform::ui::GetOpenFileName(owner, options).value_or("");
}
