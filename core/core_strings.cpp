/*
 * Fills the caller's table from the separate string modules, then adds the browser text; emplace
 * leaves an id already present unchanged.
 */
#include "core/core_strings.h"

#include "core/config/config_strings.h"
#include "core/engine/engine_strings.h"
#include "core/engine/prompt_strings.h"
#include "core/util/browser.h"

void AddCoreStrings(std::map<std::uint32_t, std::string>* table) {
  AddConfigStrings(table);
  AddEngineStrings(table);
  AddPromptStrings(table);
  table->emplace(kIdsBrowserLaunchFailed, "Could not automatically launch web browser.");
}
