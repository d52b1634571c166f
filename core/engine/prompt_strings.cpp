/*
 * Fills a string table with the prompt's display texts from one static list. The texts with %1 and
 * %2 are templates that the prompt view completes through FormatString.
 */
#include "core/engine/prompt_strings.h"

void AddPromptStrings(std::map<std::uint32_t, std::string>* table) {
  // Ids and texts are paired by hand, so a new prompt id needs an entry here to get its default
  // text.
  static const std::pair<std::uint32_t, const char*> kTexts[] = {
      {kStrPromptAllow, "Allow"},
      {kStrPromptOk, "OK"},
      {kStrPromptSha1, "SHA1"},
      {kStrProgramChanged, "The SHA1 signature for this application has changed."},
      {kStrNotificationOnly, "This connection has been approved - notification only."},
      {kStrTimedOut, "The connection has timed out - rule can still be set."},
      {kStrApprovedBeforeService, "Connection approved before service started"},
      {kStrApplicationExited, "The application has exited."},
      {kStrListenNoAddress, "Listen (no address)"},
      {kStrAddressText, ": %1"},
      {kStrPortText, "Port: %1"},
      {kStrPositionText, "%1 of %2"},
      {kStrParentChanged, "The parent of application has changed!"},
  };
  for (const auto& [id, text] : kTexts) table->emplace(id, text);
}
