// Caskoro's editor: images, text styles, version text and its controls.
#pragma once

#include "IControl.h"
#include "IGraphics.h"

// Builds the editor for the plug-in; the caller attaches it. *lineNotice is the text in the
// header that tells the user when the delay line is short of memory (empty otherwise).
IGraphics* MakeCaskoroEditor(IPlugBase* plug, ITextControl** lineNotice);
