// The momentary button.
#include "IButtonHold.h"

#include "IGraphics.h"

// A left press sets the value to 1 and a release returns it to 0, each sent on by SetDirty(true);
// the image is painted only above 0.5.
void IButtonHold::OnMouseDown(int x, int y, IMouseMod* mod) {
  (void)x, (void)y;
  if (mod && mod->L) mValue = 1.0;
  SetDirty(true);
}

void IButtonHold::OnMouseUp(int x, int y, IMouseMod* mod) {
  (void)x, (void)y, (void)mod;
  mValue = 0.0;
  SetDirty(true);
}

bool IButtonHold::Draw(IGraphics* graphics) {
  if (mValue > 0.5) graphics->DrawBitmap(&mBitmap, &mRECT, 1, nullptr);
  return true;
}
