// In-process VST 2 test host: loads a module file, records every host-callback request,
// and drives the module through open, rate, block size, start, processing and close.
#include "TestHost.h"

#include <dlfcn.h>
#include <string.h>

#include <map>

namespace {

// Drives one VST 2 module per TestHost and answers what it asks. The callback gets no host
// pointer, so HostCallback finds the owner in g_hosts, or in g_loading_host while the entry
// function runs, and passes the request to Answer, which replies and records it. The order of use
// is Load, Start, process calls, Stop and Unload; the destructor and Load itself also run Unload,
// so a host holds one module at most.
std::mutex g_hosts_lock;
std::map<AEffect*, TestHost*> g_hosts;
// The host being loaded on this thread: the module may call back before it returns its AEffect.
thread_local TestHost* g_loading_host = nullptr;

VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  TestHost* host = nullptr;
  {
    // Held for the lookup only, so a module can call back again while Answer is still at work.
    std::lock_guard<std::mutex> lock(g_hosts_lock);
    auto found = g_hosts.find(effect);
    if (found != g_hosts.end()) host = found->second;
  }
  // During creation the effect is null or not yet in the map, so the host loading on this thread
  // answers.
  if (!host) host = g_loading_host;
  if (!host) return opcode == audioMasterVersion ? 2400 : 0;
  return host->Answer(effect, opcode, index, value, ptr, opt);
}

}  // namespace

std::string FixturePath(const char* name) { return std::string(SONOREL_FIXTURE_DIR) + name + "_x64.so"; }

TestHost::TestHost() { memset(&time_info, 0, sizeof(time_info)); }

TestHost::~TestHost() { Unload(); }

bool TestHost::Load(const std::string& path) {
  Unload();
  error_.clear();
  // RTLD_NOW makes a missing symbol fail here, with a message, instead of in a later call.
  // RTLD_LOCAL keeps the same entry names in several modules apart.
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    const char* why = dlerror();
    error_ = std::string("cannot load ") + path + ": " + (why ? why : "unknown error");
    return false;
  }
  static const char* const kEntryNames[] = {"VSTPluginMain", "PluginMain", "main"};
  VstPluginMainProc entry = nullptr;
  // The first name found wins: a module with both VSTPluginMain and main is entered through
  // VSTPluginMain.
  for (const char* name : kEntryNames) {
    entry = reinterpret_cast<VstPluginMainProc>(dlsym(library_, name));
    if (entry) {
      entry_name_ = name;
      break;
    }
  }
  if (!entry) {
    error_ = "no entry point in " + path;
    dlclose(library_);
    library_ = nullptr;
    return false;
  }
  g_loading_host = this;
  AEffect* effect = entry(HostCallback);
  g_loading_host = nullptr;
  if (!effect || effect->magic != kEffectMagic) {
    error_ = effect ? "bad magic in " + path : "entry point returned no effect in " + path;
    dlclose(library_);
    library_ = nullptr;
    return false;
  }
  effect_ = effect;
  std::lock_guard<std::mutex> lock(g_hosts_lock);
  g_hosts[effect_] = this;
  return true;
}

VstIntPtr TestHost::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (!effect_) return 0;
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string TestHost::DispatchText(VstInt32 opcode, VstInt32 index) {
  char text[512];  // generous: modules overrun the promised lengths
  memset(text, 0, sizeof(text));
  Dispatch(opcode, index, 0, text, 0.0f);
  // A module that fills all 512 bytes leaves no terminator, so the last byte is forced to zero.
  text[sizeof(text) - 1] = 0;
  return text;
}

void TestHost::Start(double rate, int block) {
  if (!effect_) return;
  sample_rate = rate;
  block_size = block;
  // effOpen is sent once per loaded effect. Start after Stop repeats only the steps below, until
  // Unload clears the flag.
  if (!opened_) {
    Dispatch(effOpen);
    opened_ = true;
  }
  Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  Dispatch(effSetBlockSize, 0, block);
  Dispatch(effMainsChanged, 0, 1);
  Dispatch(effStartProcess);
  started_ = true;
}

void TestHost::Stop() {
  if (!effect_ || !started_) return;
  Dispatch(effStopProcess);
  Dispatch(effMainsChanged, 0, 0);
  started_ = false;
}

void TestHost::Unload() {
  if (effect_) {
    Stop();
    AEffect* effect = effect_;
    // effClose frees the plug-in; it may still call back while closing.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    // Taken only after effClose has returned: a callback made while closing takes the same lock
    // and would deadlock, and it still needs the map entry to find this host.
    std::lock_guard<std::mutex> lock(g_hosts_lock);
    g_hosts.erase(effect);
    effect_ = nullptr;
  }
  opened_ = false;
  if (library_) {
    // Comes last, because the code that handles effClose lives in this library.
    dlclose(library_);
    library_ = nullptr;
  }
}

bool TestHost::CanProcessDouble() const {
  return effect_ && (effect_->flags & effFlagsCanDoubleReplacing) && effect_->processDoubleReplacing;
}

// Fits the inputs to the effect's own channel count. With two inputs, 256 frames and one given
// channel of 100 samples, channel 0 gets those and 156 zeros, and channel 1 is silent. Extra
// channels and samples are ignored.
template <typename Sample, typename Proc>
static std::vector<std::vector<Sample>> RunBlock(AEffect* effect, Proc proc, const std::vector<std::vector<Sample>>& inputs,
                                                 int frames) {
  int in_count = effect->numInputs > 0 ? effect->numInputs : 0;
  int out_count = effect->numOutputs > 0 ? effect->numOutputs : 0;
  std::vector<std::vector<Sample>> in(in_count, std::vector<Sample>(frames, 0));
  for (int c = 0; c < in_count && c < static_cast<int>(inputs.size()); ++c) {
    for (int i = 0; i < frames && i < static_cast<int>(inputs[c].size()); ++i) in[c][i] = inputs[c][i];
  }
  std::vector<std::vector<Sample>> out(out_count, std::vector<Sample>(frames, 0));
  // The extra null slot gives the effect a real pointer array even when it has no channels.
  std::vector<Sample*> in_ptrs(in_count + 1, nullptr), out_ptrs(out_count + 1, nullptr);
  for (int c = 0; c < in_count; ++c) in_ptrs[c] = in[c].data();
  for (int c = 0; c < out_count; ++c) out_ptrs[c] = out[c].data();
  proc(effect, in_ptrs.data(), out_ptrs.data(), frames);
  return out;
}

std::vector<std::vector<float>> TestHost::ProcessFloat(const std::vector<std::vector<float>>& inputs, int frames) {
  if (!effect_ || !effect_->processReplacing) return {};
  return RunBlock<float>(effect_, effect_->processReplacing, inputs, frames);
}

std::vector<std::vector<double>> TestHost::ProcessDouble(const std::vector<std::vector<double>>& inputs, int frames) {
  if (!CanProcessDouble()) return {};
  return RunBlock<double>(effect_, effect_->processDoubleReplacing, inputs, frames);
}

std::vector<HostRequest> TestHost::Requests() const {
  std::lock_guard<std::mutex> lock(requests_lock_);
  return requests_;
}

void TestHost::ClearRequests() {
  std::lock_guard<std::mutex> lock(requests_lock_);
  requests_.clear();
}

int TestHost::CountRequests(VstInt32 opcode) const {
  std::lock_guard<std::mutex> lock(requests_lock_);
  int count = 0;
  for (const HostRequest& r : requests_) count += r.opcode == opcode;
  return count;
}

static void CopyAnswer(void* ptr, const std::string& text, size_t capacity) {
  if (!ptr) return;
  // strncpy fills the rest with zeros, so the module's buffer must have the full capacity even for
  // a short text.
  strncpy(static_cast<char*>(ptr), text.c_str(), capacity - 1);
  static_cast<char*>(ptr)[capacity - 1] = 0;
}

VstIntPtr TestHost::Answer(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  HostRequest request{opcode, index, value, std::string(), opt};
  if (opcode == audioMasterCanDo && ptr) request.text = static_cast<const char*>(ptr);

  VstIntPtr answer = 0;
  // Runs without requests_lock_, so the override may call Requests or make the module call back. A
  // request made inside it is recorded before this one.
  bool overridden = override_answer && override_answer(request, ptr, &answer);
  if (!overridden) {
    switch (opcode) {
      case audioMasterVersion: answer = host_version; break;
      case audioMasterCurrentId: answer = 0; break;
      case audioMasterGetTime:
        // A rate the test has put into time_info is kept; zero is replaced by sample_rate at the
        // first question.
        time_info.sampleRate = time_info.sampleRate ? time_info.sampleRate : sample_rate;
        answer = reinterpret_cast<VstIntPtr>(&time_info);
        break;
      case audioMasterGetSampleRate: answer = static_cast<VstIntPtr>(sample_rate); break;
      case audioMasterGetBlockSize: answer = block_size; break;
      case audioMasterGetCurrentProcessLevel: answer = process_level; break;
      case audioMasterGetVendorString:
        CopyAnswer(ptr, vendor, kVstMaxVendorStrLen);
        request.text = vendor;
        answer = ptr ? 1 : 0;
        break;
      case audioMasterGetProductString:
        CopyAnswer(ptr, product, kVstMaxProductStrLen);
        request.text = product;
        answer = ptr ? 1 : 0;
        break;
      case audioMasterGetVendorVersion: answer = vendor_version; break;
      case audioMasterCanDo:
        for (const std::string& yes : can_do) {
          if (request.text == yes) answer = 1;
        }
        break;
      default: answer = 0; break;
    }
  }
  // Recorded after the answer, because the vendor and product cases fill in request.text.
  std::lock_guard<std::mutex> lock(requests_lock_);
  requests_.push_back(request);
  return answer;
}
