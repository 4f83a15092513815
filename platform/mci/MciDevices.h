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
  // Time formats beside milliseconds, and the conversions of positions in
  // the current format to and from milliseconds.
  virtual bool AcceptsTimeFormat(DWORD format) const { return format == MCI_FORMAT_MILLISECONDS; }
  virtual DWORD ToMs(DWORD value) const { return value; }
  virtual DWORD FromMs(DWORD ms) const { return ms; }
  // A length in the current format (positions and lengths differ where a
  // position names a track).
  virtual DWORD LengthFromMs(DWORD ms) const { return FromMs(ms); }
  // The tracks of the medium, and the one a position lies in.
  virtual DWORD TrackCount() const { return 1; }
  virtual DWORD TrackAt(DWORD) const { return 1; }
  // Playback speed in thousandths of normal; false when the device has none.
  // With test set, only whether the speed would be taken.
  virtual bool SetSpeed(DWORD, bool) { return false; }
  // Commands of the device's own kind (windows, rectangles, frames, status
  // items beyond the common ones); MCIERR_UNSUPPORTED_FUNCTION when it has
  // none of them.
  virtual MCIERROR Command(UINT, DWORD_PTR, DWORD_PTR) { return MCIERR_UNSUPPORTED_FUNCTION; }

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
// The CD-audio device of a drive ("D:") or of the system's drive (element
// empty); platform/mci/CdAudioDevice.cpp says which disc that is.
MCIERROR OpenCdAudioDevice(UINT id, const std::string& element, std::unique_ptr<MciDEVICE>& out);

// The driver of the video devices ("avivideo", "mpegvideo"), installed by
// the streaming-media service that plays them; without one they cannot be
// opened. flags and parameters are those of the open (the window style and
// parent of MCI_DGV_OPEN_PARMSA).
using MciVideoDRIVER = MCIERROR (*)(UINT id, const std::string& type, const std::string& element, DWORD_PTR flags,
                                     DWORD_PTR parameters, std::unique_ptr<MciDEVICE>& out);
void SetMciVideoDriver(MciVideoDRIVER driver);
MCIERROR OpenVideoDevice(UINT id, const std::string& type, const std::string& element, DWORD_PTR flags,
                         DWORD_PTR parameters, std::unique_ptr<MciDEVICE>& out);

// Whether sequencers make sound when the backend is headless (off: their
// timing runs but no synthesizer is loaded).
void SetHeadlessSynthesis(bool on);
// Drops the synthesizer (tests, shut-down).
void ReleaseSynthesizer();
