// The product's fixed names.
#pragma once

// Caption of the console's message boxes, page alerts included.
inline constexpr char kProductCaption[] = "Norvane Vudizevi Zadozazo";
