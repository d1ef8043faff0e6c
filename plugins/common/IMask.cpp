// The overlay image control.
#include "IMask.h"

#include "IGraphics.h"

bool IMask::Draw(IGraphics* graphics) { return graphics->DrawBitmap(&mBitmap, &mRECT, 1, nullptr); }
