// The parameters-ready gate of the plug-ins: library-wide bookkeeping of which parameter
// indexes reached OnParamChange since the last construction, and the counting step.
#pragma once

#include <stdint.h>

#include "EffectRounding.h"
#include "IPlugBase.h"

// Every entry of a plug-in's mLastParamValue starts here: the processing cores' sentinel.
const int32_t kParamValueSentinel = effects::kNeverDelivered;

namespace ParamsReadyCounter {
// Called by every plug-in constructor: count and remaining = nParams, all indexes unseen.
void Reset(int nParams);
// Step 5 of the counting step: marks paramIdx seen and opens plug's gate once nothing
// remains. Call with plug's instance lock held, after the plug-in's own update.
void Count(IPlugBase* plug, int paramIdx);
// For tests: parameters not yet seen since the last Reset.
int Remaining();
}  // namespace ParamsReadyCounter

// Steps 2-4 of the counting step, for OnParamChange with the instance lock held: rounds
// the parameter's value half away from zero and answers false (nothing to do) for an
// index outside 0..nParams-1 or an unchanged rounded value; else stores it in
// lastParamValue[paramIdx], puts it in *value and answers true.
bool TakeParamChange(IPlugBase* plug, int paramIdx, int32_t* lastParamValue, int nParams, int* value);
