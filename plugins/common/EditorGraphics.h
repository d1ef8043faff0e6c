// What every editor of the three effects starts from: the X11 editor with the list popup, and
// the version text.
#pragma once

#include "IGraphics.h"

class IPlugBase;

// The editor on X11 with the shared list popup; the caller attaches it to the plug-in.
IGraphics* MakeEditorGraphics(IPlugBase* plug, int width, int height);
// Gives a headless editor (tests) the same list popup.
void UseSharedPromptPopup(IGraphics* graphics);
// "v%d.%02d" of the packed version's major and minor fields without its last character: v1.3.
void EditorVersionText(const IPlugBase* plug, char* text, int size);
// That version text as a 13-pixel Verdana label in `rect`.
void AttachVersionText(IGraphics* graphics, IPlugBase* plug, const IRECT& rect, const IColor& color,
                       IText::EAlign align);
// A one-frame knob image split in half: the moving right half is returned, the still left half
// stays with the editor's bitmaps.
IBitmap LoadSplitKnob(IGraphics* graphics, int id, const char* name);
