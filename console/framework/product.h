// The product's fixed names.
#pragma once

// Caption of page message boxes and of the console's own message boxes.
inline constexpr char kProductCaption[] = "Norvane Vudizevi Zadozazo";
