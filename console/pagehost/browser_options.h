// The per-user browser options of the console's pages.
#pragma once

// Writes HKEY_CURRENT_USER "Software\Norvane\RLX\Main": Use_DlgBox_Colors
// "no" and Display Inline Images "yes" (REG_SZ), creating the keys without
// security attributes. Run for every page that loads; failures are ignored
// and the page keeps its defaults.
void WriteBrowserOptions();
