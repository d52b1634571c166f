// The resources of rlxnews: its version table, whose ProductVersion the
// update notice is compared with.
#pragma once

#include "platform/res/resource_bundle.h"

platform::res::ResourceBundle NewsResourceBundle();
