// The path of the running program as the system's data sees it. The
// programs run from a host build or install tree, but their logs, their
// database and the programs they start live in a Windows-form program
// folder inside the prefix: the prefix setting "program_folder", by default
// "C:\Program Files\Norvane\Vudizevi Zadozazo".
#pragma once

#include <string>

namespace platform {

inline constexpr char kDefaultProgramFolder[] = "C:\\Program Files\\Norvane\\Vudizevi Zadozazo";

// The program folder in Windows form with one trailing backslash
// ("C:\Program Files\Norvane\Vudizevi Zadozazo\"): where the system's
// programs are installed, whichever host folder the running program was
// started from. Every path that names one of the system's programs (the
// agent service, the Run entry, rlxnews.exe) is built from it. Any thread.
std::string ProgramFolder();

// The running program's module file name (GetModuleFileName of the main
// module): the program folder, a backslash and the program's image name,
// the original file name of its installed version table ("RLX.exe",
// "rlxsetup.exe", "rlxnews.exe"). Without a version table the name is
// "RLX.exe". Any thread.
std::string ModuleFileName();

}  // namespace platform
