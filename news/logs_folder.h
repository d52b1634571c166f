// The Logs folder of rlxnews, where the downloaded news is kept.
#pragma once

#include <string>

// The program folder (the folder of the running program's module file
// name) + "\Logs\", in Windows form with its trailing backslash. Every
// folder of the path that is missing is created in turn, without security
// attributes; a folder that cannot be created still gives the path, and
// the write into it fails later.
std::string GetLogsFolder();
