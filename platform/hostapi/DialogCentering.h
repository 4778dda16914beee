// Placing a dialog as the host's own dialogs are placed. Windows only.
#pragma once

#include <windows.h>

// Centres the window horizontally over its owner's client area (the screen's work area when
// it has none), shifted left by the width of a caption button (two thirds of it without a
// system menu), with a third of the free height above it, and keeps it on the screen.
void KitCenterDialog(HWND dialog);
