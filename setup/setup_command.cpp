#include "setup/setup_command.h"

#include <cstdio>

#include "core/config/app_rule.h"
#include "platform/fs/prefix.h"
#include "platform/registry/reg_key.h"
#include "platform/ui/message_queue.h"
#include "setup/hash_file.h"
#include "setup/services.h"
#include "setup/setup_app.h"

namespace {

int Failed(std::string_view why) {
  std::fprintf(stderr, "rlxsetup: %.*s\n", static_cast<int>(why.size()), why.data());
  return kSetupExitFailed;
}

// Install, uninstall and rollback. The registry steps carry on past a
// step that fails, as the installer expects; the run then ends with the
// first registry failure as its reason.
int RunConfiguration(const SetupVerb& verb) {
  std::string error;
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) return Failed(error);
  // Every step needs the local-machine hive: one that cannot be opened
  // (damaged, refused) ends the run before anything is shown or changed.
  {
    platform::RegKey machine;
    const platform::Status status =
        platform::RegKey::Open(platform::RegRoot::kLocalMachine, "", platform::kKeyRead, &machine);
    if (status != platform::kSuccess)
      return Failed("cannot open the registry HKEY_LOCAL_MACHINE: " + platform::StatusText(status));
  }
  // An uninstall without a display still removes the installation; its
  // question then keeps the configuration.
  const bool ui = platform::ui::InitUi();
  if (!ui && verb.mode == SetupMode::kInstall) return Failed("cannot open a display");
  // The agent does not run yet: the rules' digests are computed here.
  SetFileDigestProvider(HashRuleFiles);
  RunSetup(verb.mode, SetupProgramFolder());
  if (ui) platform::ui::ShutdownUi();
  if (const platform::Status status = platform::FirstRegistryStoreFailure(); status != platform::kSuccess) {
    return Failed(std::string(verb.verb) +
                  " is incomplete: the registry failed: " + platform::StatusText(status));
  }
  return kSetupExitOk;
}

int PrintHelp(const SetupVerb&) {
  std::fputs(SetupUsage().c_str(), stdout);
  return kSetupExitOk;
}

constexpr SetupVerb kVerbs[] = {
    {"-install", SetupMode::kInstall,
     "register the engines and the agent, write the default configuration, zones and rules, "
     "and add the console's start-up entry (needs a display)",
     RunConfiguration},
    {"-uninstall", SetupMode::kUninstall,
     "end the product's programs, remove the services and the start-up entry, and ask whether "
     "to remove the configuration too (without a display it is kept)",
     RunConfiguration},
    {"-rollback", SetupMode::kRollback,
     "undo an install: end the programs, remove the services, the start-up entry and the "
     "whole configuration",
     RunConfiguration},
    {"--help", SetupMode::kNone, "print this text", PrintHelp},
};

}  // namespace

std::span<const SetupVerb> SetupVerbs() { return kVerbs; }

const SetupVerb* FindSetupVerb(std::string_view tail) {
  for (const SetupVerb& verb : kVerbs) {
    if (verb.verb == tail) return &verb;
  }
  return nullptr;
}

std::string SetupUsage() {
  constexpr std::size_t kIndent = 14;
  constexpr std::size_t kWidth = 79;
  std::string usage =
      "Usage: rlxsetup WORD\n\nThe installer runs rlxsetup with exactly one word, with its case:\n";
  for (const SetupVerb& verb : kVerbs) {
    std::string line = "  " + std::string(verb.verb);
    line.append(line.size() < kIndent ? kIndent - line.size() : 1, ' ');
    // The description wrapped at blanks, continued under its first word.
    std::string_view rest = verb.usage;
    while (line.size() + rest.size() > kWidth) {
      const std::size_t blank = rest.rfind(' ', kWidth - line.size());
      if (blank == std::string_view::npos || blank == 0) break;
      usage += line + std::string(rest.substr(0, blank)) + "\n";
      line.assign(kIndent, ' ');
      rest.remove_prefix(blank + 1);
    }
    usage += line + std::string(rest) + "\n";
  }
  usage +=
      "\nExit status:\n"
      "  0  the work is done (or this text was asked for)\n"
      "  1  the work failed or is incomplete; the reason is on standard error\n"
      "  2  the command line is not one of the words above\n";
  return usage;
}

int RunSetupCommand(int argc, const char* const* argv) {
  const std::string tail = CommandLineTail(argc, argv);
  const SetupVerb* verb = FindSetupVerb(tail);
  if (verb == nullptr) {
    if (tail.empty()) {
      std::fputs("rlxsetup: no word given\n", stderr);
    } else {
      std::fprintf(stderr, "rlxsetup: unknown command line \"%s\"\n", tail.c_str());
    }
    std::fputs(SetupUsage().c_str(), stderr);
    return kSetupExitUsage;
  }
  return verb->handler(*verb);
}
