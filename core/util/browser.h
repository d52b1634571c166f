// Opening a web page in the user's browser, as the learning wizard's site
// buttons do.
#pragma once

#include <string>
#include <string_view>

// String-table id of the message shown when no browser could be started.
inline constexpr unsigned kIdsBrowserLaunchFailed = 57748;

// The command line that opens `url` with the program registered for the
// file type of `extension` (HKEY_CLASSES_ROOT\<extension> names the type,
// <type>\shell\open\command its command, each a REG_SZ of at most 256
// bytes). When the command's first "%" is followed by "1", those two
// characters are replaced by `url`; otherwise a blank and `url` are
// appended. When no command can be read: `fallback_program`, a blank and
// `url`.
std::string GetDefaultBrowserCommand(std::string_view extension, std::string_view fallback_program,
                                     std::string_view url);

// Starts the browser registered for ".html" on `url`, or the desktop's
// default browser (xdg-open) when none is registered, without waiting for
// it. The program is started from an argument list in which `url` is one
// whole argument, whatever it holds. On failure shows the string-table
// message kIdsBrowserLaunchFailed in an error box and returns false.
bool LaunchBrowser(std::string_view url);
