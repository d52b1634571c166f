/*
 * Wraps the span from SetupResourceFiles in a bundle, filling in only its binaries.
 */
#include "setup/setup_resources.h"

std::span<const platform::res::BinaryResource> SetupResourceFiles();

platform::res::ResourceBundle SetupResourceBundle() {
  platform::res::ResourceBundle bundle;
  bundle.binaries = SetupResourceFiles();
  return bundle;
}
