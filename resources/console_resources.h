// The console's resources as one bundle, installed at start-up (and by
// tests of the console's dialogs).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/res/resource_bundle.h"

// The string table: id -> text.
const std::map<std::uint32_t, std::string>& ConsoleStrings();

// Strings, the version table and the pages, images and style sheets.
platform::res::ResourceBundle ConsoleResourceBundle();
