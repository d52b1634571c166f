// rlxsetup's command line: its words, its usage text and its exit status.
// The installer runs the program with one word; on the system it was
// written for nobody read the exit code, so a run always ended with 0.
// Here a run that failed says why on standard error and ends with a
// non-zero status, so scripts and packaging can tell.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "setup/setup_mode.h"

// Exit statuses, documented in the usage text.
inline constexpr int kSetupExitOk = 0;      // the work is done, or the usage text was asked for
inline constexpr int kSetupExitFailed = 1;  // the work failed or is incomplete; the reason is on stderr
inline constexpr int kSetupExitUsage = 2;   // the command line is not one of the words

// One word of the command line.
struct SetupVerb {
  std::string_view verb;                  // compared with case against the whole command-line tail
  SetupMode mode;                         // kNone for the words that configure nothing
  std::string_view usage;                 // what the word does, one line of the usage text
  int (*handler)(const SetupVerb& verb);  // runs it; returns the exit status
};

// Every word, in the order the usage text lists them.
std::span<const SetupVerb> SetupVerbs();

// The word that the whole command-line tail is, or null: "-install" is
// a word, "-Install", "install" and "-install now" are not.
const SetupVerb* FindSetupVerb(std::string_view tail);

// The usage text: the words and the exit statuses.
std::string SetupUsage();

// The whole program: finds the word, runs it and returns the exit status.
// A wrong or missing word prints the usage text on stderr. The install
// needs a display (GTK backend) or the headless toolkit; the uninstall
// without one keeps the configuration.
int RunSetupCommand(int argc, const char* const* argv);
