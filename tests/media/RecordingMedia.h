// A recording stand-in for the media layer's back ends: every call is
// noted, the media control interface answers device ids and scripted
// failures, the libraries answer fixed handles.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "media/MediaDevice.h"
#include "platform/mci/Mci.h"

namespace mediarec {

// What the layer asked of its back ends, one line per call.
struct CALL {
  // Names the back end function called. Every MCI command shares "mci", so message tells those
  // apart; the library calls leave message at 0.
  std::string what;  // "mci", "mp3Open", "amOpenSound", ...
  UINT device = 0;
  UINT message = 0;
  DWORD flags = 0;
  // MCI_SET reuses these two: from takes the time format, and to takes the speed when
  // MCI_DGV_SET_SPEED is given.
  DWORD from = 0, to = 0;  // play and seek targets
  std::string text;        // device type, path or caption
};

// Holds both the log and the scripted answers. A test must point Current() at a live RECORDER
// before it uses the services, because they write through that pointer.
struct RECORDER {
  std::vector<CALL> calls;
  // Answers of the media control interface by message (0 when absent).
  std::vector<std::pair<UINT, DWORD>> failures;
  UINT nextDevice = 7;
  DWORD statusValue = 0;
  std::string boxText, boxCaption;
  // Returns the pointer by reference so that a test can assign it. The service lambdas capture
  // nothing and reach their recorder through here.
  static RECORDER*& Current() {
    static RECORDER* r = nullptr;
    return r;
  }
  // The first pair for a message wins, so a later duplicate has no effect.
  DWORD FailureOf(UINT message) const {
    for (auto& [m, e] : failures)
      if (m == message) return e;
    return 0;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const CALL& c : calls) out.push_back(c.what);
    return out;
  }
};

inline MediaSERVICES RecordingServices() {
  MediaSERVICES s{};
  // Works in a fixed order: note the call, return a scripted failure, then fill in the answer.
  // What the caller passed in is copied before the answer can overwrite it.
  s.sendCommand = [](UINT device, UINT message, DWORD_PTR flags, DWORD_PTR p) -> DWORD {
    RECORDER& r = *RECORDER::Current();
    CALL c{"mci", device, message, static_cast<DWORD>(flags), 0, 0, {}};
    if (message == MCI_OPEN && p) c.text = reinterpret_cast<MCI_OPEN_PARMSA*>(p)->lpstrDeviceType;
    if (message == MCI_PLAY && p) {
      c.from = reinterpret_cast<MCI_PLAY_PARMS*>(p)->dwFrom;
      c.to = reinterpret_cast<MCI_PLAY_PARMS*>(p)->dwTo;
    }
    if (message == MCI_SEEK && p) c.to = reinterpret_cast<MCI_SEEK_PARMS*>(p)->dwTo;
    if (message == MCI_SET && p) c.from = reinterpret_cast<MCI_SET_PARMS*>(p)->dwTimeFormat;
    if (message == MCI_SET && p && (flags & MCI_DGV_SET_SPEED)) c.to = reinterpret_cast<MCI_DGV_SET_PARMS*>(p)->dwSpeed;
    if (message == MCI_PUT && p) {
      const RECT& rc = reinterpret_cast<MCI_DGV_RECT_PARMS*>(p)->rc;
      // The rectangle is kept as text, so a put to left 1, top 2, right 3, bottom 4 reads
      // "1,2,3,4".
      c.text = std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
               std::to_string(rc.bottom);
    }
    r.calls.push_back(c);
    // Comes after the push, so a failed command still appears in calls, and before the answers, so
    // its parameter block stays unwritten.
    if (DWORD e = r.FailureOf(message)) return e;
    // Successive opens get the same id until the test changes nextDevice.
    if (message == MCI_OPEN) reinterpret_cast<MCI_OPEN_PARMSA*>(p)->wDeviceID = r.nextDevice;
    if (message == MCI_STATUS) reinterpret_cast<MCI_STATUS_PARMS*>(p)->dwReturn = r.statusValue;
    if (message == MCI_WHERE) reinterpret_cast<MCI_DGV_RECT_PARMS*>(p)->rc = RECT{10, 20, 30, 40};
    return 0;
  };
  s.getErrorString = [](DWORD error, LPSTR text, UINT length) -> BOOL {
    std::snprintf(text, length, "error %u", static_cast<unsigned>(error));
    return TRUE;
  };
  s.messageBox = [](HWND, LPCSTR text, LPCSTR caption, UINT) -> int {
    RECORDER::Current()->boxText = text;
    // A null caption is stored as empty, since a std::string cannot be assigned from a null
    // pointer.
    RECORDER::Current()->boxCaption = caption ? caption : "";
    return 1;
  };
  auto note = [](const char* what, UINT device = 0, DWORD flags = 0, DWORD from = 0, DWORD to = 0) {
    RECORDER::Current()->calls.push_back(CALL{what, device, 0, flags, from, to, {}});
  };
  // A static can be used inside the lambdas below without a capture; the local note could not be
  // called there without one.
  static decltype(note) noteFn = note;
  s.mp3Open = [](LPCSTR, UINT* h) -> BOOL {
    noteFn("mp3Open");
    *h = 0xC001;
    return TRUE;
  };
  s.mp3PlaySound = [](HWND, LPCSTR, int, int, DWORD, UINT* h) -> BOOL {
    noteFn("mp3PlaySound");
    *h = 0xC002;
    return TRUE;
  };
  s.mp3PlaySoundId = [](HWND, UINT h, int from, int to, DWORD flags) -> BOOL {
    // Negative positions wrap in the cast: -1 is noted as 0xFFFFFFFF.
    noteFn("mp3PlaySoundId", h, flags, static_cast<DWORD>(from), static_cast<DWORD>(to));
    return FALSE;
  };
  s.mp3SeekSound = [](UINT h, int, DWORD) -> BOOL {
    noteFn("mp3SeekSound", h);
    return TRUE;
  };
  s.mp3PauseSound = [](UINT h) -> BOOL {
    noteFn("mp3PauseSound", h);
    return TRUE;
  };
  s.mp3ResumeSound = [](UINT h) -> BOOL {
    noteFn("mp3ResumeSound", h);
    return TRUE;
  };
  // The length by handle fails while the length by path answers 42, so a caller can get a length
  // only by path. Neither query is noted.
  s.mp3GetSoundLength = [](UINT, int*) -> BOOL { return FALSE; };
  s.mp3GetSoundLength2 = [](LPCSTR, int* n) -> BOOL {
    *n = 42;
    return TRUE;
  };
  s.mp3GetSoundCurPos = [](UINT, int*) -> BOOL { return FALSE; };
  s.mp3CloseSound = [](UINT h) { noteFn("mp3CloseSound", h); };
  s.amOpenSound = [](LPCSTR, UINT* id) -> int {
    noteFn("amOpenSound");
    *id = 0xB003;
    return 0;
  };
  s.amTestSound = [](HWND, LPCSTR, int, int, DWORD, UINT message, UINT* id) -> int {
    // The notification message lands in the flags field of the CALL, not in message, because note
    // takes flags third.
    noteFn("amTestSound", 0, message);
    *id = 0xB004;
    // The call reports an error although the handle has been written.
    return -275;
  };
  s.amPauseSound = [](UINT h) -> int {
    noteFn("amPauseSound", h);
    return 0;
  };
  s.amResumeSound = [](UINT h) -> int {
    noteFn("amResumeSound", h);
    return -276;
  };
  s.amCloseSound = [](UINT h) -> int {
    noteFn("amCloseSound", h);
    return -1;
  };
  s.amGetSoundIdLength = [](UINT, int*) -> int { return -276; };
  return s;
}

}  // namespace mediarec
