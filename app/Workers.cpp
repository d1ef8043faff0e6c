// Worker jobs: export render, error-log upload, warning boxes and history trimming, each on a thread of its own.
#include <stdio.h>

#include <atomic>
#include <string>

#include "App.h"

// Jobs that use APP and have not ended yet.
static std::atomic<int32_t> gAppJobs{0};

DWORD WorkerThreadMain(LPVOID param) {
  WorkerJob* job = static_cast<WorkerJob*>(param);
  const bool usesApp = job->kind != kJobWarning;
  switch (job->kind) {
    case kJobRender:
      App->Render();
      break;
    case kJobUpload:
      App->UploadErrorLog();
      break;
    case kJobWarning:
      MessageBoxA(job->owner, job->text.c_str(), "Warning", MB_ICONWARNING | MB_OK);
      break;
    case kJobTrimHistory:
      App->TrimHistoryBelow(job->trimBound);
      break;
    default:
      break;
  }
  delete job;
  if (usesApp) gAppJobs.fetch_sub(1);
  return 0;
}

bool StartWorkerJob(WorkerJob* job) {
  const bool usesApp = job->kind != kJobWarning;
  if (usesApp) gAppJobs.fetch_add(1);
  if (CreateThread(nullptr, 0, WorkerThreadMain, job, 0, nullptr)) return true;
  if (usesApp) gAppJobs.fetch_sub(1);
  delete job;  // no thread, no job: nothing else can be reported here
  return false;
}

void WaitForAppJobs() {
  while (gAppJobs.load() > 0) Sleep(1);
}

void APP::ShowWarning(const char* text) {
  EnterCriticalSection(&Lock);
  WorkerJob* job = new WorkerJob();
  job->kind = kJobWarning;
  job->text = text ? text : "";
  job->owner = MainWindowHandle;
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
  job->trimBound = HistoryTrimBound();  // the history counters belong to the GUI thread
  StartWorkerJob(job);
}

// Deletes the oldest history states so the newest HistoryHold + 1 remain; numbering is kept.
// Overlapping jobs advance LastTrimmedState atomically; trying one file twice is harmless.
void APP::TrimHistory() { TrimHistoryBelow(HistoryTrimBound()); }

void APP::TrimHistoryBelow(int32_t bound) {
  for (;;) {
    int32_t last = LastTrimmedState.load();
    const int32_t next = last + 1;
    if (!(next < bound)) break;  // keeps the state on screen and the redo states
    if (!LastTrimmedState.compare_exchange_strong(last, next)) continue;
    char path[kPathSize + 32];
    snprintf(path, sizeof(path), "%s%s%s%d.snrl", DataFolder, "x64/History", "/", next);
    DeleteFileA(path);
  }
}
