// The v18-shaped PortAudio operations, on PortAudio 19.
#include "PortAudioV18.h"
