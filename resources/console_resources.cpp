/*
 * Gathers the console's strings, version data and page binaries into one bundle, which main
 * installs before anything else.
 */
#include "resources/console_resources.h"

#include "resources/version_info.h"

std::span<const platform::res::BinaryResource> ConsolePageResources();

platform::res::ResourceBundle ConsoleResourceBundle() {
  platform::res::ResourceBundle bundle;
  bundle.strings = ConsoleStrings();
  platform::res::VersionTable& version = bundle.version;
  // File and product versions share the same macros. The numeric fields and the text come from
  // separate macros, so a version change has to keep the two in step.
  version.file_version = {RLX_CONSOLE_VERSION_FIELDS_LIST};
  version.product_version = {RLX_CONSOLE_VERSION_FIELDS_LIST};
  version.file_version_text = RLX_CONSOLE_VERSION_TEXT;
  version.product_version_text = RLX_CONSOLE_VERSION_TEXT;
  version.company_name = "Norvane";
  version.file_description = "Norvane Vudizevi Zadozazo";
  version.product_name = "Norvane Vudizevi Zadozazo";
  version.internal_name = "RLX";
  version.original_file_name = "RLX.exe";
  version.legal_copyright = "Copyright (C) Norvane";
  version.translations = {{0x0409, 1252}};
  bundle.binaries = ConsolePageResources();
  return bundle;
}
