#include "core/util/browser.h"

#include <optional>
#include <vector>

#include "core/util/product.h"
#include "platform/process/command_line.h"
#include "platform/process/spawn.h"
#include "platform/registry/reg_key.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/message_box.h"

namespace {

constexpr std::uint32_t kMaxCommandBytes = 256;

// The default value of HKEY_CLASSES_ROOT\`path` when it is a REG_SZ of at
// most 256 bytes.
std::optional<std::string> ReadClassesRootText(std::string_view path) {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kClassesRoot, path, platform::kKeyRead, &key) !=
      platform::kSuccess)
    return std::nullopt;
  char buffer[kMaxCommandBytes + 1] = {};
  std::uint32_t size = kMaxCommandBytes;
  platform::RegType type = 0;
  if (key.QueryValue("", &type, buffer, &size) != platform::kSuccess || type != platform::kRegSz)
    return std::nullopt;
  return std::string(buffer);  // the buffer keeps a NUL after the bytes read
}

// The open command registered for the file type of `extension`.
std::optional<std::string> OpenCommandFor(std::string_view extension) {
  std::optional<std::string> file_type = ReadClassesRootText(extension);
  if (!file_type || file_type->empty()) return std::nullopt;
  return ReadClassesRootText(*file_type + "\\shell\\open\\command");
}

// Whether the command's first "%" introduces "%1".
bool HasUrlPlaceholder(std::string_view command) {
  const std::size_t percent = command.find('%');
  return percent != std::string_view::npos && percent + 1 < command.size() && command[percent + 1] == '1';
}

// The argument list for a registered command: the command split by the
// host's rules first and the URL put in afterwards, so that nothing in the
// URL can add, split or quote arguments.
std::vector<std::string> ArgumentsFor(const std::string& command, std::string_view url) {
  std::vector<std::string> args = platform::SplitCommandLine(command);
  bool placed = false;
  if (HasUrlPlaceholder(command)) {
    for (std::string& arg : args) {
      const std::size_t at = arg.find("%1");
      if (at == std::string::npos) continue;
      arg.replace(at, 2, url);
      placed = true;
      break;
    }
  }
  if (!placed) args.emplace_back(url);
  return args;
}

bool StartProgram(std::vector<std::string> args) {
  if (args.empty()) return false;
  const std::filesystem::path program = platform::FindProgram(args[0]);
  if (program.empty()) return false;
  args[0] = program.string();
  return platform::Spawn(args, {}) == platform::kSuccess;
}

}  // namespace

std::string GetDefaultBrowserCommand(std::string_view extension, std::string_view fallback_program,
                                     std::string_view url) {
  std::optional<std::string> command = OpenCommandFor(extension);
  if (!command) return std::string(fallback_program) + " " + std::string(url);
  if (HasUrlPlaceholder(*command)) {
    command->replace(command->find('%'), 2, url);
    return *command;
  }
  return *command + " " + std::string(url);
}

bool LaunchBrowser(std::string_view url) {
  std::optional<std::string> command = OpenCommandFor(".html");
  const bool started =
      command ? StartProgram(ArgumentsFor(*command, url)) : StartProgram({"xdg-open", std::string(url)});
  if (!started) {
    platform::ui::MessageBox(platform::ui::kNoWindow, platform::res::LoadString(kIdsBrowserLaunchFailed),
                             kProductCaption, platform::ui::kMbOk | platform::ui::kMbIconError);
  }
  return started;
}
