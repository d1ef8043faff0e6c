// The web-page link of the editors.
#include "IURLOpen.h"

#include <stdio.h>

#include "IGraphics.h"
#include "IPlugBase.h"

// Builds an https address from a fixed host and the effect name and passes it to the graphics
// object on a mouse press.
const char kPluginPagesHost[] = "www.kestrova.com";
const char kOpenURLFailedText[] = "Cannot open url. Check your default browser.";

void IURLOpen::PageAddress(const char* effectName, char* url, int size) {
  // At most 128 bytes of the name go in, which keeps the address inside OnMouseDown's 256.
  snprintf(url, (size_t)size, "https://%s/%.128s", kPluginPagesHost, effectName ? effectName : "");
}

void IURLOpen::OnMouseDown(int x, int y, IMouseMod* mod) {
  (void)x, (void)y, (void)mod;
  char url[256];
  PageAddress(mPlug ? mPlug->GetEffectName() : "", url, sizeof(url));
  if (mGraphics) mGraphics->OpenURL(url, nullptr, nullptr, kOpenURLFailedText);
}
