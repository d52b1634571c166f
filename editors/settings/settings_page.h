// CSettingsPage: the base of the Settings sheet's pages. Each page edits a
// working copy of its part of the configuration; a change marks the page
// modified (the sheet's Apply lights), and the sheet's OK or Apply has the
// page write its copy, announce it and clear the mark. A page that is never
// shown reads and writes nothing. UI thread only.
#pragma once

#include "core/config/config_notify.h"
#include "platform/ui/property_sheet.h"

class CSettingsPage : public platform::ui::PropertyPage {
 public:
  CSettingsPage(platform::ui::DialogTemplate dialog_template, const ConfigNotify& notify)
      : PropertyPage(std::move(dialog_template)), notify_(notify) {}

  // Sets the modified flag and lights the sheet's Apply.
  void MarkModified();
  bool is_modified() const { return m_bModified != 0; }

 protected:
  // Writes the working copy and announces it. False keeps the page
  // modified and the sheet open on it (the page has told the user why).
  virtual bool WriteChanges() = 0;
  // The sheet applies: when modified, WriteChanges, then the flag cleared.
  bool OnApply() final;

  const ConfigNotify& notify() const { return notify_; }
  void NotifySettings(int kind) const {
    if (notify_.settings_changed) notify_.settings_changed(kind);
  }
  void WakeAppAddressRefresh() const {
    if (notify_.app_rules_changed) notify_.app_rules_changed();
  }

 private:
  const ConfigNotify& notify_;
  int m_bModified = 0;
};
