// The v18-shaped PortAudio operations the host uses, built on PortAudio 19.
#pragma once

#include <portaudio.h>

typedef PaStream PaV18Stream;
typedef double PaV18Timestamp;
// Audio thread: returns 0 to continue, 1 to end the stream after this buffer.
typedef int (*PaV18Callback)(void* input, void* output, unsigned long frames, PaV18Timestamp outTime,
                             void* userData);

enum { kPaV18MaxRates = 16 };

// Device information in the v18 manner: numSampleRates = -1 means sampleRates[0..1] is a range.
struct PaV18DeviceInfo {
  const char* name;
  int maxInputChannels;
  int maxOutputChannels;
  int numSampleRates;
  double sampleRates[kPaV18MaxRates];
};

int PaV18_CountDevices();
int PaV18_GetDefaultOutputDeviceID();  // -1 (paNoDevice) when there is none
// The rate list holds the standard rates the device accepts for output (Pa_IsFormatSupported).
// Null for an unknown id. The record stays valid until Pa_Terminate.
const PaV18DeviceInfo* PaV18_GetDeviceInfo(int device);
// Output-only open: device, channels, rate, frames per buffer, float32 samples, no clipping;
// PortAudio chooses the buffer count. Each stream hands the callback its own userData.
PaError PaV18_OpenStream(PaV18Stream** stream, int outputDevice, int channels, double sampleRate,
                         unsigned long framesPerBuffer, PaV18Callback callback, void* userData);
// Pa_CloseStream, and the stream's own callback record freed. A stream never closed keeps its
// record, so its callback stays safe to call.
PaError PaV18_CloseStream(PaV18Stream* stream);
// A stream the host gives up without stopping or closing it (stopping one whose server is gone
// waits for a cycle that never comes): should it be called again, it plays silence and ends, and
// its record is kept for good.
void PaV18_LeaveOpen(PaV18Stream* stream);
// 1 while the stream runs its callback, 0 when stopped or finished, negative on error.
int PaV18_StreamActive(PaV18Stream* stream);
// Buffers of framesPerBuffer the default output device needs for its output latency, at least 2.
int PaV18_GetMinNumBuffers(int framesPerBuffer, double sampleRate);
// Drops the probed device records (after Pa_Terminate, before a new Pa_Initialize).
void PaV18_ForgetDevices();
