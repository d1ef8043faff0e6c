// The output stream in tests: waiting for what the callback does, the stream opened into the test's
// own JACK capture client, and the stream dropped at the end.
#pragma once

#include <stdint.h>

#include <functional>

class JackCapture;

// Asks `done` every 5 ms for up to timeout_ms; its last answer.
bool WaitFor(const std::function<bool()>& done, int timeout_ms);
// Waits up to timeout_ms until the callback has run `blocks` more blocks (held or not).
bool WaitForBlocks(uint32_t blocks, int timeout_ms);
// Opens APP's stream and connects its JACK output ports to the capture client (failures are fatal).
void OpenStreamInto(JackCapture& capture);
// Aborts and closes APP's stream if it has one, and forgets it.
void DropStream();
// Once the running test has failed: what the capture recorded (both channels, the last ten
// seconds at most) goes to a CSV file in the test's evidence folder and the path is printed.
void KeepCaptureOnFailure(const JackCapture& capture);
