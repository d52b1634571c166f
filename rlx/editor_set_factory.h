// The editors layer's dialogs as the main window's CEditorSet.
#pragma once

#include "console/main/editor_set.h"

CEditorSet MakeEditorSet();
