// The v18-shaped PortAudio operations the host uses, built on PortAudio 19.
#pragma once

#include <portaudio.h>

#include <functional>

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
// PortAudio chooses the buffer count. Each stream hands the callback its own userData. The
// stream plays silence without calling the callback until it is admitted (PaV18_Admit): one that
// opens late, on the stream thread, reaches the host's callback only once the host takes it up.
PaError PaV18_OpenStream(PaV18Stream** stream, int outputDevice, int channels, double sampleRate,
                         unsigned long framesPerBuffer, PaV18Callback callback, void* userData);
void PaV18_Admit(PaV18Stream* stream);
// Pa_CloseStream, and the stream's own callback record freed. A stream never closed keeps its
// record, so its callback stays safe to call.
PaError PaV18_CloseStream(PaV18Stream* stream);
// A stream the host gives up without waiting for its stop (stopping one whose server is frozen
// or gone waits for a cycle that may never come): should it be called again, it plays silence and
// ends, and its record is kept until it is closed (never, on a server that is gone).
void PaV18_LeaveOpen(PaV18Stream* stream);
// 1 while the stream runs its callback, 0 when stopped or finished, negative on error.
int PaV18_StreamActive(PaV18Stream* stream);
// Buffers of framesPerBuffer the default output device needs for its output latency, at least 2.
int PaV18_GetMinNumBuffers(int framesPerBuffer, double sampleRate);
// Drops the probed device records (after Pa_Terminate, before a new Pa_Initialize).
void PaV18_ForgetDevices();
// Streams opened and not yet closed, given up ones included.
int PaV18_OpenStreamCount();

// True once the JACK server under PortAudio's client has shut down (stopped or killed), told by
// the client itself, with or without a stream: the client is dead, and a stop or close on it
// would wait ten minutes, then assert. Set before PortAudio's own handler wakes a waiting stop.
bool PaV18_ServerShutDown();

// The calls that may wait on the sound server (open, start, stop, close) are made in order on
// one thread of their own, so the caller can stop waiting for them: a frozen server holds them
// until it goes on. PaV18_Queue hands one over; PaV18_CallsPending counts those not finished.
void PaV18_Queue(const std::function<void()>& call);
int PaV18_CallsPending();
