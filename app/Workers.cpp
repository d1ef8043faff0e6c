// Worker jobs: export render, error-log upload, warning boxes and history trimming, each on a thread of its own.
#include <stdio.h>

#include <string>

#include "App.h"

DWORD WorkerThreadMain(LPVOID param) {
  WorkerJob* job = static_cast<WorkerJob*>(param);
  switch (job->kind) {
    case kJobRender:
      App->Render();
      break;
    case kJobUpload:
      App->UploadErrorLog();
      break;
    case kJobWarning:
      MessageBoxA(MainWindowHandle, job->text.c_str(), "Warning", MB_ICONWARNING | MB_OK);
      break;
    case kJobTrimHistory:
      App->TrimHistory();
      break;
    default:
      break;
  }
  delete job;
  return 0;
}

bool StartWorkerJob(WorkerJob* job) {
  if (CreateThread(nullptr, 0, WorkerThreadMain, job, 0, nullptr)) return true;
  delete job;  // no thread, no job: nothing else can be reported here
  return false;
}

void APP::ShowWarning(const char* text) {
  EnterCriticalSection(&Lock);
  WorkerJob* job = new WorkerJob();
  job->kind = kJobWarning;
  job->text = text ? text : "";
  StartWorkerJob(job);
  LeaveCriticalSection(&Lock);
}

void APP::ShowWarningF(const char* format, const char* argument) {
  // Sized to fit: a long path is shown whole.
  const int length = snprintf(nullptr, 0, format, argument);
  std::string text(length > 0 ? length : 0, '\0');
  if (length > 0) snprintf(&text[0], length + 1, format, argument);
  ShowWarning(text.c_str());
}

void APP::StartHistoryTrimming() {
  WorkerJob* job = new WorkerJob();
  job->kind = kJobTrimHistory;
  StartWorkerJob(job);
}

// Deletes the oldest history states so the newest HistoryHold + 1 remain; numbering is kept.
// Overlapping jobs advance LastTrimmedState atomically; trying one file twice is harmless.
void APP::TrimHistory() {
  for (;;) {
    int32_t last = LastTrimmedState.load();
    const int32_t next = last + 1;
    if (!(next < HistoryTrimBound())) break;  // keeps the state on screen and the redo states
    if (!LastTrimmedState.compare_exchange_strong(last, next)) continue;
    char path[kPathSize + 32];
    snprintf(path, sizeof(path), "%s%s%s%d.snrl", DataFolder, "x64/History", "/", next);
    DeleteFileA(path);
  }
}
