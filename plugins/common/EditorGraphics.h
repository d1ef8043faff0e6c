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
