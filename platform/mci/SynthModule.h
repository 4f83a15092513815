// The MIDI synthesizer of the sequencer device. It lives in a module of its
// own over FluidSynth (only mci/fluid/FluidModule.cpp includes it), loaded
// the first time a MIDI sound is synthesized.
#pragma once

struct SynthFUNCS {
  // A synthesizer at the sample rate with the sound font loaded, or null.
  // The load gives up (null) soon after stopped(user) answers nonzero; it
  // is asked between slices of the file read. Loads may run on several
  // threads at once.
  void* (*create)(int rate, const char* soundFont, int (*stopped)(void* user), void* user);
  void (*destroy)(void* synth);
  // One channel message: the status byte with its channel and two data
  // bytes.
  void (*send)(void* synth, int status, int data1, int data2);
  // All notes off, controllers and programs back to their defaults.
  void (*reset)(void* synth);
  // The next frames samples of each side, written over left and right.
  void (*write)(void* synth, int frames, float* left, float* right);
  // The same as reset, and what still sounds ends at once: the releases of
  // the notes let go and the effects' tails, so that the next write starts
  // silent. Its work does not grow with what was sounding.
  void (*cut)(void* synth);
};
// The module's file, looked for next to the program; its entry
// QzFluidSynth answers the operations above.
constexpr const char* kSynthModule = "libqz_fluid.so";
