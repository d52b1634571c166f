// The Logs folder beside the program and the creation of its files. The
// statistics, the bandwidth history and every log write there; they need
// these before the application object exists, so they live in the core.
#pragma once

#include <string>
#include <string_view>

// The program folder (the folder of the running program's module file)
// followed by "\Logs\", created when missing. Windows form, ends in a
// backslash.
std::string GetLogsFolder();

// Creates every folder of the Windows-form `path`, from its root down: the
// text before each backslash, then the whole path. True when that last
// creation made a folder (an existing one, as after a final backslash,
// gives false); the failures before it are ignored.
bool CreateDirectoryChain(std::string_view path);

// Creates the file `path` empty, or empties it, not shared while it is
// created. With `only_if_missing` an existing file is left alone. Nothing
// is reported on failure (a file held open exclusively by another stays as
// it is). Files of the prefix are created group-writable, which is how the
// prefix lets every user of the console rewrite them.
void CreateFileForEveryone(std::string_view path, bool only_if_missing);
