// The sequencer's synthesizer over FluidSynth, a module of its own: the
// program loads it the first time it synthesizes MIDI
// (platform/mci/MciDevices.cpp).
#include <fluidsynth.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/mci/SynthModule.h"

namespace {

struct SYNTH {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  ~SYNTH() {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

// The sound font is read through a loader of our own, so that a load can
// be given up: the sample data, most of the file, is read in slices with a
// look at the stop question between them. The path handed to the
// synthesizer carries a mark only our loader's open takes off, so that the
// synthesizer's other loaders, tried after ours fails, fail at once rather
// than read the whole file again. Once ours has failed (or was stopped),
// what the others say is not shown.
constexpr char kOwnMark[] = "\x01qz-own:";
constexpr fluid_long_long_t kReadSlice = 1 << 20;

struct LOAD {
  int (*stopped)(void*) = nullptr;
  void* user = nullptr;
  bool ownDone = false;  // our loader has failed or given up
};
// The load of the calling thread (the synthesizer calls our loader and
// its log on the thread that loads).
thread_local LOAD g_load;

void Log(int level, const char* message, void* data) {
  if (g_load.ownDone) return;
  fluid_default_log_function(level, message, data);
}

void* OpenFont(const char* path) {
  const std::size_t mark = sizeof kOwnMark - 1;
  if (std::strncmp(path, kOwnMark, mark) != 0) return nullptr;
  FILE* f = std::fopen(path + mark, "rb");
  if (!f) {
    fluid_log(FLUID_ERR, "Unable to open file '%s'", path + mark);
    g_load.ownDone = true;
  }
  return f;
}

int ReadFont(void* buffer, fluid_long_long_t count, void* file) {
  auto* to = static_cast<char*>(buffer);
  while (count > 0) {
    if (g_load.stopped && g_load.stopped(g_load.user)) {
      g_load.ownDone = true;
      return FLUID_FAILED;
    }
    const fluid_long_long_t n = count < kReadSlice ? count : kReadSlice;
    if (std::fread(to, 1, static_cast<std::size_t>(n), static_cast<FILE*>(file)) != static_cast<std::size_t>(n))
      return FLUID_FAILED;
    to += n;
    count -= n;
  }
  return FLUID_OK;
}

int SeekFont(void* file, fluid_long_long_t offset, int origin) {
  return fseeko(static_cast<FILE*>(file), static_cast<off_t>(offset), origin) == 0 ? FLUID_OK : FLUID_FAILED;
}

fluid_long_long_t TellFont(void* file) { return ftello(static_cast<FILE*>(file)); }

int CloseFont(void* file) {
  // The synthesizer closes the file when our loader is done with it, and
  // tries its other loaders only when ours failed.
  g_load.ownDone = true;
  return std::fclose(static_cast<FILE*>(file)) == 0 ? FLUID_OK : FLUID_FAILED;
}

void* Create(int rate, const char* soundFont, int (*stopped)(void*), void* user) {
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    // The synthesizer only writes into our mixer, so its settings register
    // no audio driver: the settings of some drivers ask the sound system
    // for its devices (SDL's among them), and this runs on a thread of its
    // own that a close of the player does not wait for, while that sound
    // system is shut down and freed.
    static const char* noDrivers[] = {nullptr};
    fluid_audio_driver_register(noDrivers);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    fluid_set_log_function(FLUID_ERR, &Log, nullptr);
  });
  g_load = LOAD{stopped, user, false};
  auto* s = new SYNTH;
  s->settings = new_fluid_settings();
  if (s->settings) {
    fluid_settings_setnum(s->settings, "synth.sample-rate", rate);
    fluid_settings_setnum(s->settings, "synth.gain", 0.4);
    fluid_settings_setint(s->settings, "synth.threadsafe-api", 0);
    s->synth = new_fluid_synth(s->settings);
  }
  fluid_sfloader_t* loader = s->synth ? new_fluid_defsfloader(s->settings) : nullptr;
  if (loader) {
    fluid_sfloader_set_callbacks(loader, &OpenFont, &ReadFont, &SeekFont, &TellFont, &CloseFont);
    fluid_synth_add_sfloader(s->synth, loader);
  }
  const std::string marked = std::string(kOwnMark) + soundFont;
  const bool loaded = loader && fluid_synth_sfload(s->synth, marked.c_str(), 1) != FLUID_FAILED;
  g_load = LOAD{};
  if (!loaded) {
    delete s;
    return nullptr;
  }
  return s;
}

void Destroy(void* synth) { delete static_cast<SYNTH*>(synth); }

void Send(void* synth, int status, int data1, int data2) {
  fluid_synth_t* s = static_cast<SYNTH*>(synth)->synth;
  const int ch = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(s, ch, data1); break;
    case 0x90:
      if (data2) fluid_synth_noteon(s, ch, data1, data2);
      else fluid_synth_noteoff(s, ch, data1);
      break;
    case 0xA0: fluid_synth_key_pressure(s, ch, data1, data2); break;
    case 0xB0: fluid_synth_cc(s, ch, data1, data2); break;
    case 0xC0: fluid_synth_program_change(s, ch, data1); break;
    case 0xD0: fluid_synth_channel_pressure(s, ch, data1); break;
    case 0xE0: fluid_synth_pitch_bend(s, ch, data1 | data2 << 7); break;
    default: break;
  }
}

void Reset(void* synth) { fluid_synth_system_reset(static_cast<SYNTH*>(synth)->synth); }

void Write(void* synth, int frames, float* left, float* right) {
  fluid_synth_write_float(static_cast<SYNTH*>(synth)->synth, frames, left, 0, 1, right, 0, 1);
}

void Cut(void* synth) {
  fluid_synth_t* s = static_cast<SYNTH*>(synth)->synth;
  // The reset clears the effects and lets the notes go; taking every voice
  // off after it ends their releases. The synthesizer renders in blocks of
  // 64 frames: the rest of the block already rendered, and the short fade
  // of the voices taken off, are run out unheard.
  fluid_synth_system_reset(s);
  fluid_synth_all_sounds_off(s, -1);
  constexpr int kRunOut = 256;
  float left[kRunOut], right[kRunOut];
  fluid_synth_write_float(s, kRunOut, left, 0, 1, right, 0, 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const SynthFUNCS* QzFluidSynth() {
  static const SynthFUNCS funcs{&Create, &Destroy, &Send, &Reset, &Write, &Cut};
  return &funcs;
}
