// Library-wide bookkeeping of the parameters-ready gate, under a library-wide lock so that
// instances constructed or opened on several threads at once cannot corrupt it.
#include "ParamsReady.h"

#include <mutex>
#include <vector>

namespace {
// Decides when each parameter index below the count given to Reset has been seen. TakeParamChange
// filters out repeats of the same rounded value, and Count ticks the index off and opens the gate
// once none remain. The tally is shared by all instances, so a Reset restarts it for every one of
// them.
std::mutex gCounterLock;
int16_t gCount = 0;
int16_t gRemaining = 0;
std::vector<int16_t> gSeen;
}  // namespace

void ParamsReadyCounter::Reset(int nParams) {
  std::lock_guard<std::mutex> lock(gCounterLock);
  if (nParams < 0) nParams = 0;
  if (nParams > 0x7FFF) nParams = 0x7FFF;
  gCount = (int16_t)nParams;
  gRemaining = (int16_t)nParams;
  gSeen.assign(nParams, 0);
}

void ParamsReadyCounter::Count(IPlugBase* plug, int paramIdx) {
  if (plug->mParamsReady) return;
  std::lock_guard<std::mutex> lock(gCounterLock);
  if (paramIdx >= 0 && paramIdx < gCount && gSeen[paramIdx] == 0) {
    gSeen[paramIdx] = 1;
    --gRemaining;
  }
  // Opens only the given plug's gate; another instance's opens at its own next Count. With zero
  // parameters the first call opens it.
  if (gRemaining <= 0) plug->mParamsReady = true;
}

int ParamsReadyCounter::Remaining() {
  std::lock_guard<std::mutex> lock(gCounterLock);
  return gRemaining;
}

bool TakeParamChange(IPlugBase* plug, int paramIdx, int32_t* lastParamValue, int nParams, int* value) {
  if (paramIdx < 0 || paramIdx >= nParams) return false;
  IParam* param = plug->GetParam(paramIdx);
  if (!param) return false;
  int v = IRoundHalfAway(param->Value());
  if (v == lastParamValue[paramIdx]) return false;
  lastParamValue[paramIdx] = v;
  *value = v;
  return true;
}
