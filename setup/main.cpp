// rlxsetup: the install-time configurator. The installer runs it with one
// word: -install, -uninstall or -rollback (--help lists them and the exit
// statuses).
#include "setup/setup_command.h"

int main(int argc, char** argv) { return RunSetupCommand(argc, argv); }
