// Worker jobs: export render, error-log upload, warning boxes and history trimming, each on a thread of its own;
// and the one ordered writer of history states and the settings file.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "App.h"
#include "Helpers.h"

// Jobs that use APP and have not ended yet; warning jobs whose box is still to be answered.
static std::atomic<int32_t> gAppJobs{0};
static std::atomic<int32_t> gWarningJobs{0};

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
  (usesApp ? gAppJobs : gWarningJobs).fetch_sub(1);
  return 0;
}

bool StartWorkerJob(WorkerJob* job) {
  std::atomic<int32_t>& jobs = job->kind != kJobWarning ? gAppJobs : gWarningJobs;
  jobs.fetch_add(1);
  if (CreateThread(nullptr, 0, WorkerThreadMain, job, 0, nullptr)) return true;
  jobs.fetch_sub(1);
  delete job;  // no thread, no job: nothing else can be reported here
  return false;
}

void WaitForAppJobs() {
  while (gAppJobs.load() > 0) Sleep(1);
}

int32_t WarningJobsOpen() { return gWarningJobs.load(); }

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

// ---------------------------------------------------------------------------------------------
// The file writer: history states and the settings file are written on one thread of their own,
// in the order they were queued, so the GUI never waits on a sync and the settings never name a
// state that is not on disk yet.
// ---------------------------------------------------------------------------------------------

namespace {

struct QueuedFileWrite {
  int32_t kind;
  int32_t number;
  std::string path;
  std::string bytes;
};

struct FileWriter {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<QueuedFileWrite> pending;
  std::vector<FileWriteResult> results;
  bool busy = false;
  bool stopping = false;
  std::thread thread;
};

FileWriter* gFileWriter = nullptr;  // made and stopped on the GUI thread

// The lowest history state whose write failed and was not written since; a settings file that
// names it or a later state would open a missing state after a crash, so it waits for the
// rolled-back settings the GUI sends. Writer thread only.
int32_t gFailedStateFrom = 0;

bool WriteQueuedFile(const QueuedFileWrite& job, FileWriteResult* result) {
  if (job.kind == kWriteSettings && gFailedStateFrom > 0 && job.number >= gFailedStateFrom) return false;
  result->kind = job.kind;
  result->number = job.number;
  result->path = job.path;
  result->failedCall = nullptr;
  result->error = 0;
  result->ok = WriteFileDurably(job.path, job.bytes, &result->failedCall);
  if (!result->ok) {
    result->error = errno;
    fprintf(stderr, "file writer: %s of %s failed: %s\n", result->failedCall, job.path.c_str(), strerror(result->error));
  }
  if (job.kind == kWriteHistoryState) {
    if (!result->ok) {
      gFailedStateFrom = gFailedStateFrom > 0 ? std::min(gFailedStateFrom, job.number) : job.number;
    } else if (job.number <= gFailedStateFrom) {
      gFailedStateFrom = 0;
    }
  }
  return true;
}

void RunFileWriter(FileWriter* writer) {
  std::unique_lock<std::mutex> lock(writer->mutex);
  for (;;) {
    writer->wake.wait(lock, [writer] { return writer->stopping || !writer->pending.empty(); });
    if (writer->pending.empty()) break;  // stopping, and everything queued is written
    QueuedFileWrite job = std::move(writer->pending.front());
    writer->pending.pop_front();
    writer->busy = true;
    lock.unlock();
    FileWriteResult result;
    const bool attempted = WriteQueuedFile(job, &result);
    lock.lock();
    writer->busy = false;
    if (attempted) writer->results.push_back(result);
    if (writer->pending.empty()) writer->idle.notify_all();
  }
}

}  // namespace

void QueueFileWrite(int32_t kind, const std::string& path, std::string bytes, int32_t number) {
  if (!gFileWriter) {
    gFileWriter = new FileWriter();
    gFileWriter->thread = std::thread(RunFileWriter, gFileWriter);
  }
  {
    std::lock_guard<std::mutex> lock(gFileWriter->mutex);
    gFileWriter->pending.push_back(QueuedFileWrite{kind, number, path, std::move(bytes)});
  }
  gFileWriter->wake.notify_one();
}

bool TakeFileWriteResult(FileWriteResult* result) {
  if (!gFileWriter) return false;
  std::lock_guard<std::mutex> lock(gFileWriter->mutex);
  if (gFileWriter->results.empty()) return false;
  *result = gFileWriter->results.front();
  gFileWriter->results.erase(gFileWriter->results.begin());
  return true;
}

void WaitForFileWrites() {
  if (!gFileWriter) return;
  std::unique_lock<std::mutex> lock(gFileWriter->mutex);
  gFileWriter->idle.wait(lock, [] { return gFileWriter->pending.empty() && !gFileWriter->busy; });
}

void StopFileWriter() {
  if (!gFileWriter) return;
  {
    std::lock_guard<std::mutex> lock(gFileWriter->mutex);
    gFileWriter->stopping = true;
  }
  gFileWriter->wake.notify_one();
  gFileWriter->thread.join();
  delete gFileWriter;
  gFileWriter = nullptr;
  gFailedStateFrom = 0;
}
