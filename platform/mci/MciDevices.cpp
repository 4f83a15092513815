#include "platform/mci/MciDevices.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend/PlatformModule.h"
#include "platform/mci/MidiFile.h"
#include "platform/mci/SynthModule.h"
#include "platform/user/Input.h"

namespace {

bool FileExistsHost(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- waveaudio

class WaveVOICE : public StreamVOICE {
 public:
  WaveVOICE(SNDFILE* file, const SF_INFO& info) : file_(file) {
    sourceRate_ = info.samplerate;
    sourceChannels_ = info.channels;
  }

 protected:
  long ReadSource(float* dst, long frames) override {
    return static_cast<long>(sf_readf_float(file_, dst, frames));
  }
  void SeekSource(std::int64_t frame) override { sf_seek(file_, frame, SEEK_SET); }

 private:
  SNDFILE* file_;
};

class WaveDEVICE : public MciDEVICE {
 public:
  WaveDEVICE(UINT id, SNDFILE* file, const SF_INFO& info)
      : MciDEVICE(id, "waveaudio"), file_(file), info_(info), voice_(file, info) {
    Cursor().SetEndHook([this] { HaltVoice(); });
  }
  ~WaveDEVICE() override {
    AudioMIXER::Get().RemoveVoice(&voice_);
    sf_close(file_);
  }
  DWORD LengthMs() const override {
    return static_cast<DWORD>(static_cast<std::int64_t>(info_.frames) * 1000 / info_.samplerate);
  }
  bool AcceptsTimeFormat(DWORD format) const override {
    return format == MCI_FORMAT_MILLISECONDS || format == MCI_FORMAT_SAMPLES || format == MCI_FORMAT_BYTES;
  }
  DWORD ToMs(DWORD value) const override {
    const std::int64_t perSecond = UnitsPerSecond();
    return static_cast<DWORD>(static_cast<std::int64_t>(value) * 1000 / perSecond);
  }
  DWORD FromMs(DWORD ms) const override {
    return static_cast<DWORD>(static_cast<std::int64_t>(ms) * UnitsPerSecond() / 1000);
  }
  void StartVoice(DWORD from, DWORD to) override { voice_.Play(ToFrame(from), ToFrame(to)); }
  void HaltVoice() override { voice_.Stop(); }

 private:
  std::int64_t ToFrame(DWORD ms) const { return static_cast<std::int64_t>(ms) * info_.samplerate / 1000; }
  // Bytes of one sample frame as stored.
  int BlockAlign() const {
    int bytes = 2;
    switch (info_.format & SF_FORMAT_SUBMASK) {
      case SF_FORMAT_PCM_S8:
      case SF_FORMAT_PCM_U8:
      case SF_FORMAT_ULAW:
      case SF_FORMAT_ALAW: bytes = 1; break;
      case SF_FORMAT_PCM_24: bytes = 3; break;
      case SF_FORMAT_PCM_32:
      case SF_FORMAT_FLOAT: bytes = 4; break;
      case SF_FORMAT_DOUBLE: bytes = 8; break;
      default: break;
    }
    return bytes * info_.channels;
  }
  // Positions in the current time format per second.
  std::int64_t UnitsPerSecond() const {
    if (timeFormat == MCI_FORMAT_SAMPLES) return info_.samplerate;
    if (timeFormat == MCI_FORMAT_BYTES) return static_cast<std::int64_t>(info_.samplerate) * BlockAlign();
    return 1000;
  }
  SNDFILE* file_;
  SF_INFO info_;
  WaveVOICE voice_;
};

// ---- sequencer

bool g_headlessSynthesis = false;

// The synthesizer module's operations, loaded once; null when it is missing
// (said once on standard error: MIDI then plays silent).
const SynthFUNCS* SynthModule() {
  static const SynthFUNCS* funcs =
      LoadModuleTable<SynthFUNCS>(kSynthModule, "QzFluidSynth", "MIDI synthesizer", "MIDI plays silent");
  return funcs;
}

std::string SoundFontPath() {
  if (const char* env = std::getenv("QZ_SOUNDFONT"); env && *env) return env;
  for (const char* p : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
    if (FileExistsHost(p)) return p;
  return {};
}

// The shared synthesizer. Loading its sound font takes seconds, so it is
// made on a thread of its own; the message loop waits for it in short
// slices and stops waiting when the program is asked to close. Letting it
// go stops a load still going (the load gives up between slices of its
// read) and waits for the thread.
class SynthHOLDER {
 public:
  ~SynthHOLDER() { Release(); }
  // The synthesizer at the rate into synth (null when there is none: no
  // sound font, no synthesizer module, a load that failed); false when a
  // close request came while it was loading (it goes on loading for the
  // next look).
  bool Get(int rate, void*& synth) {
    synth = nullptr;
    if (rate_ != rate || !started_) {
      Release();
      Start(rate);
    }
    if (!WaitLoaded()) return false;
    synth = synth_;
    return true;
  }
  void Release() {
    if (loader_.joinable()) {
      stopLoad_ = true;
      loader_.join();
    }
    if (synth_) SynthModule()->destroy(synth_);
    synth_ = nullptr;
    started_ = false;
    loaded_ = false;
    stopLoad_ = false;
  }

 private:
  void Start(int rate) {
    started_ = true;
    rate_ = rate;
    const std::string font = SoundFontPath();
    if (font.empty() || !SynthModule()) {
      loaded_ = true;
      return;
    }
    loader_ = std::thread([this, rate, font] {
      void* made = SynthModule()->create(rate, font.c_str(), &LoadStopped);
      std::lock_guard<std::mutex> lock(mutex_);
      synth_ = made;
      loaded_ = true;
      done_.notify_all();
    });
  }
  // Whether the load has ended. Headless, the run waits for it whole: the
  // virtual clock does not move meanwhile, so runs stay alike.
  bool WaitLoaded() {
    const bool headless = GetBackend().IsHeadless();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!loaded_) {
      if (headless) {
        done_.wait(lock);
        continue;
      }
      if (done_.wait_for(lock, std::chrono::milliseconds(kLoadSliceMs)) == std::cv_status::no_timeout) continue;
      lock.unlock();
      const bool closing = CloseRequestWaiting();
      lock.lock();
      if (closing && !loaded_) return false;
    }
    if (loader_.joinable()) {
      lock.unlock();
      loader_.join();
    }
    return true;
  }
  static int LoadStopped() { return stopLoad_ ? 1 : 0; }

  static constexpr int kLoadSliceMs = 20;
  std::thread loader_;
  std::mutex mutex_;
  std::condition_variable done_;
  static inline std::atomic<bool> stopLoad_{false};
  void* synth_ = nullptr;
  int rate_ = 0;
  bool started_ = false;
  bool loaded_ = false;

};
SynthHOLDER& Synth() {
  static SynthHOLDER holder;
  return holder;
}

// The shared synthesizer at the mixer's rate into synth; null when there is
// none (or headless without synthesis). False when the program was asked to
// close while the synthesizer was loading.
bool GetSynth(int rate, void*& synth) {
  synth = nullptr;
  if (GetBackend().IsHeadless() && !g_headlessSynthesis) return true;
  return Synth().Get(rate, synth);
}

void SendEvent(void* s, const MidiEVENT& e) { SynthModule()->send(s, e.status, e.data1, e.data2); }

class SequencerVOICE : public MixVOICE {
 public:
  explicit SequencerVOICE(const MidiSEQUENCE* seq) : seq_(seq) {}
  void Begin(void* synth, std::uint64_t fromUs, std::uint64_t toUs) {
    synth_ = synth;
    posUs_ = fromUs;
    endUs_ = toUs;
    next_ = 0;
    if (synth_) SynthModule()->reset(synth_);
    // Programs, controllers and bends before the start take effect; notes
    // before it are not sounded.
    while (next_ < seq_->events.size() && seq_->events[next_].timeUs < fromUs) {
      const MidiEVENT& e = seq_->events[next_++];
      const int kind = e.status & 0xF0;
      if (synth_ && kind != 0x80 && kind != 0x90 && kind != 0xA0) SendEvent(synth_, e);
    }
    playing_ = true;
  }
  void Halt() {
    if (playing_ && synth_) SynthModule()->reset(synth_);
    playing_ = false;
  }
  void Mix(float* out, int frames, const AudioFormat& format) override {
    if (!playing_ || format.rate <= 0) return;
    int done = 0;
    while (done < frames && playing_) {
      while (next_ < seq_->events.size() && seq_->events[next_].timeUs <= posUs_) {
        if (synth_) SendEvent(synth_, seq_->events[next_]);
        ++next_;
      }
      std::uint64_t until = endUs_;
      if (next_ < seq_->events.size() && seq_->events[next_].timeUs < until) until = seq_->events[next_].timeUs;
      std::uint64_t span = until > posUs_ ? until - posUs_ : 0;
      std::uint64_t want = (span * static_cast<std::uint64_t>(format.rate) + 999999) / 1000000;
      int n = static_cast<int>(std::min<std::uint64_t>(want ? want : 1, static_cast<std::uint64_t>(frames - done)));
      if (synth_) {
        left_.assign(static_cast<std::size_t>(n), 0.0f);
        right_.assign(static_cast<std::size_t>(n), 0.0f);
        SynthModule()->write(synth_, n, left_.data(), right_.data());
        for (int i = 0; i < n; ++i) {
          float* f = out + static_cast<std::size_t>(done + i) * format.channels;
          f[0] += left_[i];
          if (format.channels > 1) f[1] += right_[i];
        }
      }
      done += n;
      posUs_ += static_cast<std::uint64_t>(n) * 1000000 / static_cast<std::uint64_t>(format.rate);
      if (posUs_ >= endUs_) Halt();
    }
  }

 private:
  const MidiSEQUENCE* seq_;
  void* synth_ = nullptr;
  std::uint64_t posUs_ = 0;
  std::uint64_t endUs_ = 0;
  std::size_t next_ = 0;
  bool playing_ = false;
  std::vector<float> left_, right_;
};

class SequencerDEVICE : public MciDEVICE {
 public:
  SequencerDEVICE(UINT id, MidiSEQUENCE seq) : MciDEVICE(id, "sequencer"), seq_(std::move(seq)), voice_(&seq_) {
    Cursor().SetEndHook([this] { HaltVoice(); });
  }
  ~SequencerDEVICE() override {
    HaltVoice();
    AudioMIXER::Get().RemoveVoice(&voice_);
  }
  DWORD LengthMs() const override { return static_cast<DWORD>(seq_.lengthUs / 1000); }
  void StartVoice(DWORD from, DWORD to) override {
    AudioMIXER& mixer = AudioMIXER::Get();
    mixer.AddVoice(&voice_);
    void* synth = nullptr;
    // Closing: the tune does not start.
    if (!GetSynth(mixer.Format().rate, synth)) return;
    MixerLOCK lock;
    voice_.Begin(synth, static_cast<std::uint64_t>(from) * 1000, static_cast<std::uint64_t>(to) * 1000);
  }
  void HaltVoice() override {
    MixerLOCK lock;
    voice_.Halt();
  }

 private:
  MidiSEQUENCE seq_;
  SequencerVOICE voice_;
};

}  // namespace

void SetHeadlessSynthesis(bool on) { g_headlessSynthesis = on; }

namespace {
MciVideoDRIVER& VideoDriver() {
  static MciVideoDRIVER driver = nullptr;
  return driver;
}
}  // namespace

void SetMciVideoDriver(MciVideoDRIVER driver) { VideoDriver() = driver; }

MCIERROR OpenVideoDevice(UINT id, const std::string& type, const std::string& element, DWORD_PTR flags,
                         DWORD_PTR parameters, std::unique_ptr<MciDEVICE>& out) {
  if (!VideoDriver()) return MCIERR_CANNOT_LOAD_DRIVER;
  return VideoDriver()(id, type, element, flags, parameters, out);
}

void ReleaseSynthesizer() { Synth().Release(); }

MCIERROR OpenWaveDevice(UINT id, const std::string& hostPath, std::unique_ptr<MciDEVICE>& out) {
  if (!FileExistsHost(hostPath)) return MCIERR_FILE_NOT_FOUND;
  SF_INFO info{};
  SNDFILE* file = sf_open(hostPath.c_str(), SFM_READ, &info);
  if (!file) return MCIERR_INVALID_FILE;
  if (info.samplerate <= 0 || info.channels <= 0 || info.frames < 0) {
    sf_close(file);
    return MCIERR_INVALID_FILE;
  }
  out = std::make_unique<WaveDEVICE>(id, file, info);
  return 0;
}

MCIERROR OpenSequencerDevice(UINT id, const std::string& hostPath, std::unique_ptr<MciDEVICE>& out) {
  if (!FileExistsHost(hostPath)) return MCIERR_FILE_NOT_FOUND;
  std::ifstream in(hostPath, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MidiSEQUENCE seq;
  std::string error;
  if (!ReadMidiFile(bytes.data(), bytes.size(), seq, error)) return MCIERR_INVALID_FILE;
  out = std::make_unique<SequencerDEVICE>(id, std::move(seq));
  return 0;
}
