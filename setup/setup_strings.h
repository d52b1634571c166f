// The configurator's own texts.
#pragma once

// The progress dialog's caption and text.
inline constexpr char kSetupCaption[] = "Norvane Vudizevi Zadozazo is configuring your system...";
inline constexpr char kSetupProgressText[] =
    "\nNorvane Vudizevi Zadozazo is configuring your system.\nThis may take a few minutes...";
