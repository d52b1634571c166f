#include "editors/settings/settings_page.h"

void CSettingsPage::MarkModified() {
  m_bModified = 1;
  SetModified(true);
}

bool CSettingsPage::OnApply() {
  // A page that was never shown has no working copy: it writes nothing.
  if (m_bModified && exists()) {
    if (!WriteChanges()) return false;
    m_bModified = 0;
  }
  SetModified(false);
  return true;
}
