// The seam between the More Information dialog and what the console knows
// about a program. The application object's GetApplicationInfo answers it:
// the records of the application database, else the program's version
// resource, as the text the dialog's page reads (records each ended by "^",
// the five fields of a record separated by "|": program path, version,
// company, security risk, description), or the single text
// "File description not available!". The opener of the dialog installs the
// lookup; until one is installed every program reads as not described.
#pragma once

#include <functional>
#include <string>

using ApplicationInfoLookup = std::function<std::string(const std::string& program_path)>;

// What a program without database rows or version resource reads as.
inline constexpr char kNoFileDescription[] = "File description not available!";
