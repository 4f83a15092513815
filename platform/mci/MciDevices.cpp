#include "platform/mci/MciDevices.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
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
#include "platform/user/Message.h"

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

void SendEvent(void* s, const MidiEVENT& e) { SynthModule()->send(s, e.status, e.data1, e.data2); }

// Adds the synthesizer's next frames into out (interleaved in the format);
// answers their peak.
float AddSynth(void* synth, float* out, int frames, const AudioFormat& format, std::vector<float>& left,
               std::vector<float>& right) {
  left.assign(static_cast<std::size_t>(frames), 0.0f);
  right.assign(static_cast<std::size_t>(frames), 0.0f);
  SynthModule()->write(synth, frames, left.data(), right.data());
  float peak = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i) {
    float* f = out + i * static_cast<std::size_t>(format.channels);
    f[0] += left[i];
    if (format.channels > 1) f[1] += right[i];
    peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
  }
  return peak;
}

// What the shared synthesizer still sounds after a tune's own end: the
// releases of its last notes and the tails of its effects. It is heard on,
// whether the tune's device stays open or not, until it has faded (then
// what is left is cut, so that the next tune starts silent) or until a tune
// takes the synthesizer: the next pass of the same tune's loop plays on
// over it, any other play starts with it cut. Used under the mixer's lock.
class SynthRING : public MixVOICE {
 public:
  // The tune of owner has ended on synth, its notes let go; a tune that
  // ended while mixed has rung to the end of that pull itself.
  void Start(void* synth, const void* owner) {
    synth_ = synth;
    owner_ = owner;
    startPull_ = AudioMIXER::Get().Pulls();
    quietFrames_ = 0;
    rungFrames_ = 0;
  }
  // The tune of taker takes synth: true when a ring of another tune (or of
  // an earlier play of its own that is not the next pass) is to be cut.
  bool Take(void* synth, const void* taker) {
    const bool cut = synth_ == synth && owner_ != taker;
    synth_ = nullptr;
    owner_ = nullptr;
    return cut;
  }
  // The owner's device closes: its ring goes on, but no later play is its
  // next pass.
  void Disown(const void* owner) {
    if (owner_ == owner) owner_ = nullptr;
  }
  // The synthesizer is about to be destroyed.
  void Forget(void* synth) {
    if (synth_ == synth) synth_ = nullptr;
  }
  bool Ringing() const { return synth_ != nullptr; }
  void Mix(float* out, int frames, const AudioFormat& format) override {
    if (!synth_ || frames <= 0 || format.rate <= 0) return;
    // A tune that ended inside this pull has rung to its end itself.
    if (AudioMIXER::Get().Pulls() == startPull_) return;
    const float peak = AddSynth(synth_, out, frames, format, left_, right_);
    quietFrames_ = peak < kQuiet ? quietFrames_ + frames : 0;
    rungFrames_ += frames;
    // Faded below the last step of 16-bit sound for a tenth of a second (or
    // rung for longer than any release): over.
    if (quietFrames_ >= format.rate / 10 || rungFrames_ >= static_cast<std::int64_t>(format.rate) * kLongestRingS) {
      SynthModule()->cut(synth_);
      synth_ = nullptr;
      owner_ = nullptr;
    }
  }

 private:
  static constexpr float kQuiet = 1.0f / 32768;
  static constexpr int kLongestRingS = 20;
  void* synth_ = nullptr;
  const void* owner_ = nullptr;
  std::uint64_t startPull_ = 0;
  int quietFrames_ = 0;
  std::int64_t rungFrames_ = 0;
  std::vector<float> left_, right_;
};
SynthRING& Ring() {
  static SynthRING ring;
  return ring;
}

// The ring is one of the mixer's voices while a sequencer device is open,
// and after the last one closed until it has faded (looked at now and then
// on the program's own thread), so that the mixer rests once all is quiet.
int g_openSequencers = 0;
UINT_PTR g_ringWatch = 0;

void CALLBACK WatchRing(HWND, UINT, UINT_PTR, DWORD) {
  bool ringing;
  {
    MixerLOCK lock;
    ringing = Ring().Ringing();
  }
  if (ringing && g_openSequencers == 0) return;
  KillTimer(nullptr, g_ringWatch);
  g_ringWatch = 0;
  if (g_openSequencers == 0) AudioMIXER::Get().RemoveVoice(&Ring());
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
    if (made) {
      {
        MixerLOCK lock;
        Ring().Forget(made);
      }
      SynthModule()->destroy(made);
    }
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
  // voice plays again from anywhere. At the tune's own end its notes are let
  // go (pedals up) and ring out with the effects' tails, heard through the
  // ring. Either runs under the mixer's lock in a time that does not depend
  // on the tune.
  void Halt(bool silence = false) {
    if (playing_ && synth_) {
      if (silence) {
        SynthModule()->cut(synth_);
      } else {
        for (int channel = 0; channel < 16; ++channel)
          for (const int controller : {64, 66, 123}) SynthModule()->send(synth_, 0xB0 | channel, controller, 0);
        Ring().Start(synth_, this);
      }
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
      if (synth_) AddSynth(synth_, out + static_cast<std::size_t>(done) * format.channels, n, format, left_, right_);
      done += n;
      posUs_ += static_cast<std::uint64_t>(n) * 1000000 / static_cast<std::uint64_t>(format.rate);
      if (posUs_ >= endUs_) {
        Halt();
        // The ring of its last notes, to the end of this pull.
        if (synth_ && done < frames)
          AddSynth(synth_, out + static_cast<std::size_t>(done) * format.channels, frames - done, format, left_, right_);
      }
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
    if (Ring().Take(synth_, this)) SynthModule()->cut(synth_);
    else SynthModule()->reset(synth_);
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
    ++g_openSequencers;
    Cursor().SetEndHook([this] {
      MixerLOCK lock;
      voice_.Halt();
    });
  }
  ~SequencerDEVICE() override {
    bool ringing;
    {
      MixerLOCK lock;
      voice_.Halt(true);
      Ring().Disown(&voice_);
      ringing = Ring().Ringing();
    }
    AudioMIXER::Get().RemoveVoice(&voice_);
    if (--g_openSequencers > 0) return;
    if (!ringing) AudioMIXER::Get().RemoveVoice(&Ring());
    else if (!g_ringWatch) g_ringWatch = SetTimer(nullptr, 0, 250, &WatchRing);
  }
  DWORD LengthMs() const override { return static_cast<DWORD>(seq_.lengthUs / 1000); }
  void StartVoice(DWORD from, DWORD to) override {
    AudioMIXER& mixer = AudioMIXER::Get();
    mixer.AddVoice(&voice_);
    mixer.AddVoice(&Ring());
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
