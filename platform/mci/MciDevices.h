// The devices behind the media control interface: what each knows of its
// file, and how it renders into the mixer.
#pragma once

#include <memory>
#include <string>

#include "platform/mci/AudioMixer.h"
#include "platform/mci/Mci.h"

class MciDEVICE {
 public:
  MciDEVICE(UINT id, std::string type) : id_(id), type_(std::move(type)), cursor_(id) {}
  virtual ~MciDEVICE() = default;

  UINT Id() const { return id_; }
  const std::string& Type() const { return type_; }
  PlayCURSOR& Cursor() { return cursor_; }
  virtual DWORD LengthMs() const = 0;
  // Starts (or halts) the sound between two positions in milliseconds.
  virtual void StartVoice(DWORD from, DWORD to) = 0;
  virtual void HaltVoice() = 0;

  std::string alias;
  std::string element;
  DWORD timeFormat = MCI_FORMAT_MILLISECONDS;
  DWORD playTo = 0;  // end of the current play, for resume

 private:
  UINT id_;
  std::string type_;
  PlayCURSOR cursor_;
};

// Opens the device of a type for a file (host path); 0 and the device, or
// an error number.
MCIERROR OpenWaveDevice(UINT id, const std::string& hostPath, std::unique_ptr<MciDEVICE>& out);
MCIERROR OpenSequencerDevice(UINT id, const std::string& hostPath, std::unique_ptr<MciDEVICE>& out);

// Whether sequencers make sound when the backend is headless (off: their
// timing runs but no synthesizer is loaded).
void SetHeadlessSynthesis(bool on);
// Drops the synthesizer (tests, shut-down).
void ReleaseSynthesizer();
