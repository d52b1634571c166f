// Starting other programs from the console: the text viewer of "View
// Log...", helper programs. Always from an argument list, never through a
// shell or a quoted command line, so a path with blanks, quotes or shell
// characters reaches the program as one argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Starts `program` (a Windows-form or absolute host path, or a bare name
// looked up along PATH) with `arguments`. Returns -1 when it cannot be
// started; without `wait` 0 once it runs (detached); with `wait` its exit
// code once it has ended (the negated signal number when a signal ended
// it). Any thread; with `wait` it blocks the caller.
int RunProgram(std::string_view program, const std::vector<std::string>& arguments, bool wait);

// The argument list that shows the text file `path` (Windows or host form)
// in the desktop's text viewer: the prefix setting "text_viewer" (a program
// name or path), by default "xdg-open", then the file's host path.
std::vector<std::string> TextViewerCommand(std::string_view path);
