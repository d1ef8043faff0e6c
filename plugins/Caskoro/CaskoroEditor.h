// Caskoro's editor: images, text styles, version text and its controls.
#pragma once

#include "IGraphics.h"

// Builds the editor for the plug-in; the caller attaches it.
IGraphics* MakeCaskoroEditor(IPlugBase* plug);
