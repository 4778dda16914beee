// "Brennic Chain Pict": the chain drawn between two linked fields while their link holds.
// Windows only.
#pragma once

#include <windows.h>

namespace ov::format {

constexpr const char* kChainPictureClass = "Brennic Chain Pict";
constexpr int kChainPicture = 17400;

ATOM RegisterChainPicture();
HWND CreateChainPicture(HWND parent, int x, int y, int width, int height, int id);
// Shows the chain (flag non-zero) or the dialog's background in its place.
void SetChainLinked(HWND picture, int flag);
bool ChainIsLinked(HWND picture);
LRESULT CALLBACK ChainPictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ov::format
