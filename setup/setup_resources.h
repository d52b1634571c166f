// The resources of rlxsetup: its icons, installed at start-up (and by the
// tests of its dialog).
#pragma once

#include "platform/res/resource_bundle.h"

// Icon 130, the configurator's own: the progress dialog's big and small
// icon (an image source, platform/ui/image_list.h).
inline constexpr char kSetupIconResource[] = "res:icons/130.png";

platform::res::ResourceBundle SetupResourceBundle();
