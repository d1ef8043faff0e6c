// The editors' common start.
#include "EditorGraphics.h"

#include <stdio.h>
#include <string.h>

#include "IGraphicsX11.h"
#include "IPlugBase.h"
#include "PromptPopup.h"

// Gives an editor its window object, list popup, version label and split knob images. The popup
// factory is set before the graphics object is returned, so it is in place before the caller
// attaches any control.
IGraphics* MakeEditorGraphics(IPlugBase* plug, int width, int height) {
  IGraphics* graphics = new IGraphicsX11(plug, width, height, 0);
  UseSharedPromptPopup(graphics);
  return graphics;
}

void UseSharedPromptPopup(IGraphics* graphics) { graphics->SetPromptPopupFactory(PromptPopup::Create); }

void EditorVersionText(const IPlugBase* plug, char* text, int size) {
  int version = plug->GetEffectVersion(false);
  snprintf(text, (size_t)size, "v%d.%02d", (version >> 16) & 0xFFFF, (version >> 8) & 0xFF);
  size_t n = strlen(text);
  // Drops the last digit: 0x00011E00 has fields 1 and 30, prints as v1.30 and is left as v1.3.
  if (n > 0) text[n - 1] = 0;
}

void AttachVersionText(IGraphics* graphics, IPlugBase* plug, const IRECT& rect, const IColor& color,
                       IText::EAlign align) {
  IText font(13, &color, "Verdana", IText::kStyleNormal, align);
  char version[16];
  EditorVersionText(plug, version, sizeof(version));
  graphics->AttachControl(new ITextControl(plug, rect, &font, version));
}

IBitmap LoadSplitKnob(IGraphics* graphics, int id, const char* name) {
  IBitmap knob = graphics->LoadIBitmap(id, name, 1);
  IBitmap left;
  // The local is not handed on, because a knob with a split image asks the editor for the bitmap
  // to rotate by id.
  graphics->SplitBitmap(&left, &knob, 0.5f);
  return knob;
}
