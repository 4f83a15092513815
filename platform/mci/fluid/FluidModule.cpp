// The sequencer's synthesizer over FluidSynth, a module of its own: the
// program loads it the first time it synthesizes MIDI
// (platform/mci/MciDevices.cpp).
#include <fluidsynth.h>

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

void* Create(int rate, const char* soundFont) {
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  auto* s = new SYNTH;
  s->settings = new_fluid_settings();
  if (s->settings) {
    fluid_settings_setnum(s->settings, "synth.sample-rate", rate);
    fluid_settings_setnum(s->settings, "synth.gain", 0.4);
    fluid_settings_setint(s->settings, "synth.threadsafe-api", 0);
    s->synth = new_fluid_synth(s->settings);
  }
  if (!s->synth || fluid_synth_sfload(s->synth, soundFont, 1) == FLUID_FAILED) {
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

}  // namespace

extern "C" __attribute__((visibility("default"))) const SynthFUNCS* QzFluidSynth() {
  static const SynthFUNCS funcs{&Create, &Destroy, &Send, &Reset, &Write};
  return &funcs;
}
