#include "platform/mci/MciDevices.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend/PlatformModule.h"
#include "platform/mci/MidiFile.h"
#include "platform/mci/SynthModule.h"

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
    Cursor().SetEndHook([this] {
      MixerLOCK lock;
      voice_.Halt();
    });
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

// One load of the sound font into a synthesizer, shared by the thread that
// loads and the holder (and the voices waiting for it). The thread is not
// waited for: a load given up goes on only until its next slice of the file
// (or its read returns), and the thread then drops what it made.
struct SynthLOAD {
  std::mutex mutex;
  std::condition_variable done;
  std::atomic<bool> ended{false};  // set once synth holds the outcome
  bool stopped = false;            // given up: the thread drops what it made
  void* synth = nullptr;           // null: no sound font, no module, a load that failed
  std::atomic<bool> stop{false};
  static int Stopped(void* load) { return static_cast<SynthLOAD*>(load)->stop.load() ? 1 : 0; }
};

// The shared synthesizer. Loading its sound font takes seconds, so it is
// made on a thread of its own while the program goes on: a tune started
// meanwhile plays silent and sounds from where it has got to once the load
// is over (its voice looks at each mix). Headless, the start waits for the
// whole load instead: the virtual clock does not move meanwhile, so runs
// stay alike.
class SynthHOLDER {
 public:
  ~SynthHOLDER() { Release(); }
  // The load for the rate, started when there is none yet.
  std::shared_ptr<SynthLOAD> Load(int rate) {
    if (!load_ || rate_ != rate) {
      Release();
      Start(rate);
    }
    return load_;
  }
  void Release() {
    if (!load_) return;
    std::shared_ptr<SynthLOAD> load = std::move(load_);
    void* made = nullptr;
    {
      std::lock_guard<std::mutex> lock(load->mutex);
      load->stop = true;
      if (load->ended) {
        made = load->synth;
        load->synth = nullptr;
      } else {
        load->stopped = true;
      }
    }
    if (made) SynthModule()->destroy(made);
  }

 private:
  void Start(int rate) {
    rate_ = rate;
    load_ = std::make_shared<SynthLOAD>();
    const std::string font = SoundFontPath();
    if (font.empty() || !SynthModule()) {
      load_->ended = true;
      return;
    }
    std::thread([load = load_, rate, font] {
      void* made = SynthModule()->create(rate, font.c_str(), &SynthLOAD::Stopped, load.get());
      std::lock_guard<std::mutex> lock(load->mutex);
      if (load->stopped && made) {
        SynthModule()->destroy(made);
        made = nullptr;
      }
      load->synth = made;
      load->ended.store(true, std::memory_order_release);
      load->done.notify_all();
    }).detach();
  }

  std::shared_ptr<SynthLOAD> load_;
  int rate_ = 0;
};
SynthHOLDER& Synth() {
  static SynthHOLDER holder;
  return holder;
}

// The load of the shared synthesizer at the mixer's rate; null when there is
// none (headless without synthesis). Headless, it has ended.
std::shared_ptr<SynthLOAD> SynthFor(int rate) {
  if (GetBackend().IsHeadless() && !g_headlessSynthesis) return nullptr;
  std::shared_ptr<SynthLOAD> load = Synth().Load(rate);
  if (GetBackend().IsHeadless()) {
    std::unique_lock<std::mutex> lock(load->mutex);
    load->done.wait(lock, [&] { return load->ended.load(); });
  }
  return load;
}

void SendEvent(void* s, const MidiEVENT& e) { SynthModule()->send(s, e.status, e.data1, e.data2); }

class SequencerVOICE : public MixVOICE {
 public:
  explicit SequencerVOICE(const MidiSEQUENCE* seq) : seq_(seq) {}
  // Plays from fromUs to toUs through the load's synthesizer; until its load
  // has ended the voice plays silent and takes the synthesizer then.
  void Begin(std::shared_ptr<SynthLOAD> load, std::uint64_t fromUs, std::uint64_t toUs) {
    load_ = std::move(load);
    synth_ = nullptr;
    posUs_ = fromUs;
    endUs_ = toUs;
    next_ = 0;
    while (next_ < seq_->events.size() && seq_->events[next_].timeUs < fromUs) ++next_;
    playing_ = true;
    TakeSynth();
  }
  // A halted voice is no longer mixed. Halted by an order (pause, seek,
  // stop), what its synthesizer still sounds (the releases of its notes) is
  // cut too, or it would be heard, frozen where the halt left it, when the
  // voice plays again from anywhere; at the tune's own end the releases are
  // left to ring into what plays next (a loop's next pass). Either runs
  // under the mixer's lock in a time that does not depend on the tune.
  void Halt(bool silence = false) {
    if (playing_ && synth_) {
      if (silence) SynthModule()->cut(synth_);
      else SynthModule()->reset(synth_);
    }
    playing_ = false;
  }
  void Mix(float* out, int frames, const AudioFormat& format) override {
    if (!playing_ || format.rate <= 0) return;
    TakeSynth();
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
  // The synthesizer of an ended load, set to where the tune has got to:
  // programs, controllers and bends before it take effect, and the notes
  // still sounding there sound from it on. Each such note is struck where
  // the tune struck it among the other events, so it takes the program and
  // controllers of its own time; one let go under the sustain pedal is let
  // go there again, so the pedal holds it as it did. Notes ended (by their
  // release, by the pedal's, or by a channel's all-notes-off or
  // all-sound-off) are not sounded, nor held drum notes (channel 10), each
  // a hit of its own.
  void TakeSynth() {
    if (synth_ || !load_ || !load_->ended.load(std::memory_order_acquire)) return;
    {
      std::lock_guard lock(load_->mutex);
      synth_ = load_->synth;
    }
    load_.reset();
    if (!synth_) return;
    SynthModule()->reset(synth_);
    // First pass: which strike and which release of each key still count.
    enum : std::uint8_t { kSilent, kHeld, kPedalled };
    constexpr std::size_t kNone = SIZE_MAX;
    std::array<std::uint8_t, 16 * 128> state{};
    std::array<std::size_t, 16 * 128> struck, released;
    struck.fill(kNone);
    released.fill(kNone);
    std::array<bool, 16> pedal{};
    const auto endChannel = [&](int channel, bool byPedal) {
      for (std::size_t key = static_cast<std::size_t>(channel) * 128; key < static_cast<std::size_t>(channel + 1) * 128; ++key)
        if (state[key] == kPedalled || (!byPedal && state[key] != kSilent)) state[key] = kSilent;
    };
    for (std::size_t i = 0; i < next_; ++i) {
      const MidiEVENT& e = seq_->events[i];
      const int kind = e.status & 0xF0, channel = e.status & 0x0F;
      const std::size_t key = static_cast<std::size_t>(channel) * 128 + (e.data1 & 0x7F);
      if (kind == 0x90 && e.data2) {
        state[key] = kHeld;
        struck[key] = i;
        released[key] = kNone;
      } else if ((kind == 0x80 || kind == 0x90) && state[key] == kHeld) {
        state[key] = pedal[channel] ? kPedalled : kSilent;
        released[key] = i;
      } else if (kind == 0xB0 && e.data1 == 64) {
        pedal[channel] = e.data2 >= 64;
        if (!pedal[channel]) endChannel(channel, true);
      } else if (kind == 0xB0 && (e.data1 == 120 || e.data1 == 123)) {
        endChannel(channel, false);
      }
    }
    // Second pass: the events again, in order, with the notes that count.
    for (std::size_t i = 0; i < next_; ++i) {
      const MidiEVENT& e = seq_->events[i];
      const int kind = e.status & 0xF0, channel = e.status & 0x0F;
      const std::size_t key = static_cast<std::size_t>(channel) * 128 + (e.data1 & 0x7F);
      if (kind == 0x80 || kind == 0x90) {
        if (channel != 9 && state[key] != kSilent && (struck[key] == i || released[key] == i)) SendEvent(synth_, e);
      } else if (kind != 0xA0) {
        SendEvent(synth_, e);
      }
    }
  }

  const MidiSEQUENCE* seq_;
  std::shared_ptr<SynthLOAD> load_;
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
    Cursor().SetEndHook([this] {
      MixerLOCK lock;
      voice_.Halt();
    });
  }
  ~SequencerDEVICE() override {
    HaltVoice();
    AudioMIXER::Get().RemoveVoice(&voice_);
  }
  DWORD LengthMs() const override { return static_cast<DWORD>(seq_.lengthUs / 1000); }
  void StartVoice(DWORD from, DWORD to) override {
    AudioMIXER& mixer = AudioMIXER::Get();
    mixer.AddVoice(&voice_);
    std::shared_ptr<SynthLOAD> load = SynthFor(mixer.Format().rate);
    MixerLOCK lock;
    voice_.Begin(std::move(load), static_cast<std::uint64_t>(from) * 1000, static_cast<std::uint64_t>(to) * 1000);
  }
  void HaltVoice() override {
    MixerLOCK lock;
    voice_.Halt(true);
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
