// The console's string table: its own texts and every text of the core.
#include "resources/console_resources.h"

#include <stdexcept>
#include <utility>

#include "core/core_strings.h"
#include "resources/console_string_ids.h"

namespace {

// Turns the constant pairs into a map and lets the core add its texts to the same map. The order
// of the pairs is free, because the map sorts by id: 57686 stands before 57673 here. Placeholders
// such as %1 and %2 belong to the code that fills them in, so a reworded text has to keep them.
// Where an id has a constant, the table uses it, which ties the entry to the code that names it;
// the plain numbers have no such tie.
std::map<std::uint32_t, std::string> BuildConsoleStrings() {
  // The console's own texts. An id given twice is a fault of this table,
  // not something to resolve quietly: one of the two texts would be lost.
  static constexpr std::pair<std::uint32_t, const char*> kTexts[] = {
      {102, "Windows sockets initialization failed."},
      {kIdsUnexpectedError,
       "Sorry - you just hit a bug \nIf you can tell us exactly how to make it occur,\nplease e-mail us the steps."},
      {57664, "About..."},
      {57670, "Start Range:"},
      {57671, "IP Address:"},
      {57672,
       "Program Files (*.exe)|*.exe|Library Files (*.dll)|*.dll|Driver Files (*.sys)|*.sys|All Files "
       "(*.*)|*.*||"},
      {57686, "The Norvane Application Engine is not loaded - firewall is not operating!"},
      {57687, "The Norvane Application Agent is not loaded - application rules not operating!"},
      {57688, "Program could not initialize - will not display unapproved applications"},
      {57673, "Application"},
      {57674, "Address(es)"},
      {57675, "Service(s)"},
      {57676, "Protocol"},
      {57677, "Action"},
      {57678, "Connection Rate(n/min)"},
      {57679, "Path"},
      {57730, "Allow"},
      {57732, "Prompt"},
      {57733, "Notify"},
      {57734, "Trusted"},
      {57735, "record"},
      {57736, "till time"},
      {57738, "firewall operating normally"},
      {57739, "firewall open - all connections approved"},
      {57740, "firewall closed - no connections approved"},
      {57742, "Home"},
      {57743, "My Computer: %1"},
      {57744, "Sub-net: %1 - %2"},
      {57745, "My Computer: %1 - %2"},
      {57746, "no applications"},
      {57747, "Application %1 of %2"},
      {57749, "running in learn mode (all connections approved)"},
      {57750,
       "Your firewall is presently in learn mode which allows all connections through (as it learns your "
       "applications).\nDo you want to turn learn mode off so your firewall will refuse unapproved connections?"},
      {57751, "Exit Wizard"},
      {57752, "Version: %1"},
      {57753, "Built: %1 - %2"},
      {57754, "Windows version: %1"},
      {57755, "Number: %1  Type: %2"},
      {57756, "Physical memory (avail/total): %1MB / %2MB"},
      {57757, "Virtual memory (avail/total): %1MB / %2MB"},
      {57758, "IP Address"},
      {57759, "Subnet Address"},
      {57760, "Broadcast Address"},
      // The main window's boxes for the application engine's messages.
      {57763,
       "The Norvane Application Engine is out of memory.\n(The driver uses physical memory.)\n"
       "Either some driver has a memory leak or you need more RAM for your computer.\n"
       "Rebooting may aleviate the problem."},
      {57764, "Pid"},
      {57765, "Traffic (in bytes)"},
      {57766, "listening"},
      {57770, "Today"},
      {57771, "Last 7 days"},
      {57772, "Last 30 days"},
      {57773, "# of Connections"},
      {57774, "Application Bytes Transferred"},
      {57775, "Application Connections"},
      {57776, "Application Refusals"},
      {57777, "Remote Bytes Transferred"},
      {57778, "Remote Connections"},
      {57779, "Remote Refusals"},
      {57780, "The Norvane Application Agent is a different version"},
      {57781, "The Norvane Application Engine is a different version "},
      {57808, "Norvane Vudizevi Zadozazo running..."},
      {57809, "Press Next to review and approve the applications"},
      {57810, "You can press Skip to skip this step."},
      {57813, "Parent Path"},
      {57814, "Deny"},
      {kIdsConsoleOutOfMemory,
       "Norvane Vudizevi Zadozazo has run out of memory and must close.\nClose some programs to free memory, "
       "then start Norvane Vudizevi Zadozazo again."},
      {kIdsMainWindowFailed, "The main window of Norvane Vudizevi Zadozazo could not be created."},
      // The Settings sheet's lists.
      {57666, "Address"},
      {57667, "Last Address"},
      {57668, "First Port"},
      {57669, "Last Port"},
      {57724, "Type"},
      {57725, "single"},
      {57726, "range"},
      {57727, "zone"},
      {57728, "name"},
      {57729, "Zone"},
      {57731, "disallow"},
  };
  std::map<std::uint32_t, std::string> strings;
  for (const auto& [id, text] : kTexts) {
    // emplace leaves an existing entry alone and reports false. A second entry with 57730 would
    // therefore keep "Allow" and end in "string id 57730 given twice". The check runs when the
    // table is built, not when it is compiled, so a duplicate shows up at the first call of
    // ConsoleStrings.
    if (!strings.emplace(id, text).second)
      throw std::logic_error("string id " + std::to_string(id) + " given twice");
  }
  // Added last, into a map that already holds the console's own texts. The duplicate check above
  // covers kTexts only, so an id shared with the core does not reach that throw.
  AddCoreStrings(&strings);
  return strings;
}

}  // namespace

const std::map<std::uint32_t, std::string>& ConsoleStrings() {
  // Built once, by the first caller; C++ makes other threads wait until that is done, and later
  // calls only return the reference. If building throws, the static stays unset and the next call
  // tries again. In the console itself the first call comes from main through
  // ConsoleResourceBundle, outside any try block, so a duplicate id ends the program before a
  // window opens.
  static const std::map<std::uint32_t, std::string> kStrings = BuildConsoleStrings();
  return kStrings;
}
