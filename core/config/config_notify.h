// How the configuration code announces a stored change. The console fills it
// once it can: the engine link's NotifySettingsChanged, the network engine's
// reload (NotifyNetConfigChanged, which does nothing while the main dialog
// has no window or the device is closed) and the host-name refresh's
// application-rules event. A member left empty does nothing, so tests and
// the install-time configurator announce nothing. The stores' edits
// (ModifyAppRules, ModifyZones, ModifyNetRules) announce through it once
// their write was committed, after the store's lock is given up.
#pragma once

#include <cstdint>
#include <functional>

struct ConfigNotify {
  // The application engine is told that the settings changed; the argument
  // is the change kind of NotifySettingsChanged (0 settings, 1 rules).
  std::function<void(std::int32_t kind)> settings_changed;
  // The network engine is asked to reload NetCtrl.
  std::function<void()> net_config_changed;
  // The host-name refresh of the application rules is woken.
  std::function<void()> app_rules_changed;
};
