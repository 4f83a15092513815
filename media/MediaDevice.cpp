/*
 * Opens, plays and closes sounds and CD tracks, and sends the media control commands that the
 * animation code uses too. A file is routed by name and startup flags: MPEG audio names go to the
 * MP3 entries, the rest to the streaming library if it is present, else to a wave or sequencer
 * device. Later calls tell the owner of an open sound mainly by the range of its handle. The MP3,
 * streaming and media control functions are reached through one replaceable table. Sound times are
 * in tenths of a second and become milliseconds for the media control interface.
 */
#include "media/MediaDevice.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "media/AnimMedia.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/mci/Mci.h"
#include "platform/tunedeck/Tunedeck.h"
#include "runclip/RunClip.h"
#include "title/ResText.h"

// This flag alone sends sounds to the streaming library; video needs ClipFilterRegistered as well.
int StreamingMediaPresent = 0;
int ClipFilterRegistered = 0;

// To be called before the first medium is opened, because the flags are looked at again at each
// operation and not remembered with a handle.
void SetMediaStartupFlags(int streamingMediaPresent, int clipFilterRegistered) {
  StreamingMediaPresent = streamingMediaPresent;
  ClipFilterRegistered = clipFilterRegistered;
}

bool IsClipPlayerReady() { return StreamingMediaPresent && ClipFilterRegistered; }

MediaSERVICES DefaultMediaServices() {
  MediaSERVICES s{};
  s.sendCommand = [](UINT device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) -> DWORD {
    return mciSendCommandA(device, message, flags, parameters);
  };
  s.getErrorString = [](DWORD error, LPSTR text, UINT length) { return mciGetErrorStringA(error, text, length); };
  s.messageBox = &MessageBoxA;
  s.mp3Open = &MP3Open;
  s.mp3PlaySound = &MP3PlaySound;
  s.mp3PlaySoundId = &MP3PlaySoundID;
  s.mp3SeekSound = &MP3SeekSound;
  s.mp3PauseSound = &MP3PauseSound;
  s.mp3ResumeSound = &MP3ResumeSound;
  s.mp3GetSoundLength = &MP3GetSoundLength;
  s.mp3GetSoundLength2 = &MP3GetSoundLength2;
  s.mp3GetSoundCurPos = &MP3GetSoundCurPos;
  s.mp3CloseSound = &MP3CloseSound;
  s.amOpenSound = &AMOpenSound;
  s.amTestSound = &AMTestSound;
  s.runClipSoundId = &RunClipSoundID;
  s.amSeekSound = &AMSeekSound;
  s.amPauseSound = &AMPauseSound;
  s.amResumeSound = &AMResumeSound;
  s.amCloseSound = &AMCloseSound;
  s.amGetSoundLength = &AMGetSoundLength;
  s.amGetSoundIdLength = &AMGetSoundIdLength;
  s.amGetSoundCurPos = &AMGetSoundCurPos;
  s.amGetEventByLParam = &AMGetEventByLParam;
  s.amFreeEventByLParam = &AMFreeEventByLParam;
  return s;
}

// One table for the whole layer, handed out by reference, so a replaced entry takes effect at the
// next call.
MediaSERVICES& TheMediaServices() {
  static MediaSERVICES services = DefaultMediaServices();
  return services;
}

// Puts back flags and tables only. It closes nothing, so media still open have to be closed before
// it.
void ResetMediaLayer() {
  StreamingMediaPresent = 0;
  ClipFilterRegistered = 0;
  TheMediaServices() = DefaultMediaServices();
  TheClipVideoServices() = DefaultClipVideoServices();
}

MciEXPECTION::MciEXPECTION(DWORD error, UINT openedDevice) : m_nError(error) {
  // When the failed operation had just opened a device, raising the error also closes it. The
  // close goes straight to the table and its answer is dropped, so the first error is the one that
  // is reported.
  if (openedDevice != kNoMedium) TheMediaServices().sendCommand(openedDevice, MCI_CLOSE, 0, 0);
}

namespace {

constexpr int kClipFailure = -276;

// A negative answer of the streaming library raises its negation.
int ClipAnswer(int answer) {
  if (answer < 0) throw MciEXPECTION(static_cast<DWORD>(-answer));
  return answer;
}

std::string Upper(const char* path) {
  // The copy serves only for comparing extensions without regard to case; files are opened by the
  // path as given. A null path becomes an empty name.
  std::string s = path ? path : "";
  // The cast matters for letters above 127, since toupper is not defined for negative values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The extension is looked for anywhere in the name, and this test comes before all others: a name
// with both .MP3 and .WAV in it counts as MPEG audio.
bool IsMpegAudioName(const std::string& upper) {
  return upper.find(".MP3") != std::string::npos || upper.find(".MP2") != std::string::npos ||
         upper.find(".MP1") != std::string::npos;
}

bool IsMp3Handle(UINT handle) { return handle >= kFirstMp3Handle && handle != kNoMedium; }

DWORD_PTR Block(void* p) { return reinterpret_cast<DWORD_PTR>(p); }

// 25 tenths become 2500 milliseconds.
DWORD Milliseconds(int tenths) { return static_cast<DWORD>(tenths) * 100; }

}  // namespace

int GetClipEvent(LPARAM handle, LONG* code, LPARAM* param1, LPARAM* param2) {
  MediaSERVICES& s = TheMediaServices();
  // Without the entry the answer is -1 and the outputs stay as they were.
  return s.amGetEventByLParam ? s.amGetEventByLParam(handle, code, param1, param2) : -1;
}

// Takes the same handle, code and parameters that GetClipEvent deals in; does nothing when the
// entry is missing.
void FreeClipEvent(LPARAM handle, LONG code, LPARAM param1, LPARAM param2) {
  MediaSERVICES& s = TheMediaServices();
  if (s.amFreeEventByLParam) s.amFreeEventByLParam(handle, code, param1, param2);
}

// ---- command routines

void SendMciCommand(UINT device, UINT message, DWORD flags, void* parameters) {
  // The error raised here names no device, so a caller that has just opened one must close it
  // itself. OpenMciSound and others call the table directly for that reason.
  DWORD err = TheMediaServices().sendCommand(device, message, flags, Block(parameters));
  if (err) throw MciEXPECTION(err);
}

DWORD TestMciCommand(UINT device, UINT message, DWORD flags, void* parameters) {
  // MCI_TEST makes the driver check whether it could carry out the command without doing it. The
  // error is returned and not raised, so callers can skip what a driver does not support.
  return TheMediaServices().sendCommand(device, message, flags | MCI_TEST, Block(parameters));
}

void SeekMciDevice(UINT device, DWORD position, DWORD flags) {
  MCI_SEEK_PARMS p{0, position};
  // Only the bits 0x8, 0x100 and 0x200 of the caller's flags pass, so flags 0x9 become 0x8 and a
  // notify request is dropped. MCI_WAIT is added so that the device has arrived when the call
  // returns.
  SendMciCommand(device, MCI_SEEK, (flags & 0x308) | MCI_WAIT, &p);
}

// Raises no media error, which lets CloseAnim and CloseSound use it without a guard.
void CloseMciDevice(UINT device) {
  MCI_GENERIC_PARMS p{0};
  try {
    SendMciCommand(device, MCI_STOP, MCI_WAIT, &p);
  } catch (const MciEXPECTION&) {
  }
  // The close goes out whether or not the stop worked.
  try {
    SendMciCommand(device, MCI_CLOSE, 0, nullptr);
  } catch (const MciEXPECTION&) {
  }
}

void ShowMediaError(const MciEXPECTION& error, HWND window) {
  char text[256] = {};
  // One byte less than the buffer holds, so its last zero stays as the end of the text.
  TheMediaServices().getErrorString(error.m_nError, text, 255);
  TheMediaServices().messageBox(window, text, LoadResText(IDS_MEDIA_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
}

// A media control rectangle keeps width and height in right and bottom: 10, 20, 100, 50 becomes
// the edges 10, 20, 110, 70. RectToMciRect is the exact reverse, and applying either twice spoils
// the rectangle.
void MciRectToRect(RECT* rect) {
  rect->right += rect->left;
  rect->bottom += rect->top;
}

void RectToMciRect(RECT* rect) {
  rect->right -= rect->left;
  rect->bottom -= rect->top;
}

// ---- sounds

namespace {

UINT OpenMciSound(const std::string& upper, const char* path) {
  const char* type = nullptr;
  if (upper.find(".WAV") != std::string::npos) type = "waveaudio";
  else if (upper.find(".MID") != std::string::npos) type = "sequencer";
  else if (upper.find(".RMI") != std::string::npos) type = "sequencer";
  // A name with none of the known extensions is refused before any device is opened.
  if (!type) throw MciEXPECTION(281);
  MCI_OPEN_PARMSA open{0, 0, type, path, nullptr};
  SendMciCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open);
  MCI_SET_PARMS set{0, MCI_FORMAT_MILLISECONDS, 0};
  // Milliseconds is the unit of the play positions and of the length read later. If the device
  // refuses it, the error takes the device id along and so closes it.
  DWORD err = TheMediaServices().sendCommand(open.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, Block(&set));
  if (err) throw MciEXPECTION(err, open.wDeviceID);
  return open.wDeviceID;
}

// Gives the failure value for a missing entry without raising it: PauseSound and ResumeSound pass
// the answer to ClipAnswer, while CloseSound ignores it.
int ClipCall(int (*fn)(UINT), UINT handle) { return fn ? fn(handle) : kClipFailure; }

}  // namespace

UINT OpenSound(const char* path) {
  const std::string upper = Upper(path);
  MediaSERVICES& s = TheMediaServices();
  if (IsMpegAudioName(upper)) {
    UINT handle = kNoMedium;
    // The MP3 entries report failure with 0, the streaming entries with a negative number, hence
    // the two kinds of test throughout.
    if (!s.mp3Open(path, &handle)) throw MciEXPECTION(263);
    return handle;
  }
  if (StreamingMediaPresent) {
    UINT id = kNoMedium;
    ClipAnswer(s.amOpenSound ? s.amOpenSound(path, &id) : kClipFailure);
    return id;
  }
  return OpenMciSound(upper, path);
}

// Opens and starts a sound in one call and returns its handle, which the caller closes with
// CloseSound.
UINT PlaySoundFile(HWND notify, const char* path, int from, int to, DWORD flags) {
  const std::string upper = Upper(path);
  MediaSERVICES& s = TheMediaServices();
  if (IsMpegAudioName(upper)) {
    UINT handle = kNoMedium;
    if (!s.mp3PlaySound(notify, path, from, to, flags, &handle)) throw MciEXPECTION(263);
    return handle;
  }
  if (StreamingMediaPresent) {
    UINT id = kNoMedium;
    ClipAnswer(s.amTestSound ? s.amTestSound(notify, path, from, to, flags, MediaEventMessage, &id) : kClipFailure);
    return id;
  }
  const UINT device = OpenMciSound(upper, path);
  // Keeps the notify, wait, from and to bits. A play that does not wait always notifies: 0xC
  // becomes 0xD, while 0xE stays as it is.
  DWORD playFlags = flags & 0xF;
  if (!(playFlags & MCI_WAIT)) playFlags |= MCI_NOTIFY;
  MCI_PLAY_PARMS play{reinterpret_cast<DWORD_PTR>(notify), Milliseconds(from), Milliseconds(to)};
  DWORD err = s.sendCommand(device, MCI_PLAY, playFlags, Block(&play));
  // The device was opened for this call: a failed play closes it.
  if (err) throw MciEXPECTION(err, device);
  return device;
}

void PlayOpenSound(HWND notify, UINT handle, int from, int to, DWORD flags) {
  if (handle == kNoMedium) throw MciEXPECTION(257);
  MediaSERVICES& s = TheMediaServices();
  if (IsMp3Handle(handle)) {
    if (!s.mp3PlaySoundId(notify, handle, from, to, flags)) throw MciEXPECTION(257);
    return;
  }
  if (StreamingMediaPresent) {
    ClipAnswer(s.runClipSoundId ? s.runClipSoundId(notify, handle, from, to, flags, MediaEventMessage)
                                : kClipFailure);
    return;
  }
  MCI_PLAY_PARMS play{reinterpret_cast<DWORD_PTR>(notify), Milliseconds(from), Milliseconds(to)};
  // The mask 0xD drops MCI_WAIT, so the call does not block until the sound has ended.
  SendMciCommand(handle, MCI_PLAY, flags & 0xD, &play);
}

namespace {

// Operations on an open sound go to the streaming library only for its own
// sound handles: a media-control device (the CD channel) is sought, paused,
// measured and asked for its place by the media control interface even when
// the streaming service is present.
bool IsClipSoundHandle(UINT handle) { return StreamingMediaPresent && handle >= kFirstClipSoundHandle; }

// Sound positions and lengths are milliseconds on the media control
// interface, but the CD device keeps its tracks/minutes/seconds/frames
// format for its plays: for the length of one command a device in a
// format of minutes, seconds and frames is put in milliseconds.
class MillisecondsSCOPE {
 public:
  explicit MillisecondsSCOPE(UINT device) : device_(device) {
    MCI_STATUS_PARMS status{0, 0, MCI_STATUS_TIME_FORMAT, 0};
    MediaSERVICES& s = TheMediaServices();
    // Each early return leaves changed_ false, so the destructor touches only a format that was
    // really changed. A device that cannot tell its format is used as it is, without an error.
    if (s.sendCommand(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, Block(&status))) return;
    if (status.dwReturn != MCI_FORMAT_MSF && status.dwReturn != MCI_FORMAT_TMSF) return;
    if (!Set(MCI_FORMAT_MILLISECONDS)) return;
    format_ = static_cast<DWORD>(status.dwReturn);
    changed_ = true;
  }
  ~MillisecondsSCOPE() {
    // Set reports failure by its result and raises nothing, so the format can also be put back
    // while an error is on its way out.
    if (changed_) Set(format_);
  }
  // A copy would put the format back a second time, perhaps in the middle of another command.
  MillisecondsSCOPE(const MillisecondsSCOPE&) = delete;
  MillisecondsSCOPE& operator=(const MillisecondsSCOPE&) = delete;

 private:
  bool Set(DWORD format) {
    MCI_SET_PARMS set{0, format, 0};
    return TheMediaServices().sendCommand(device_, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, Block(&set)) == 0;
  }
  UINT device_;
  DWORD format_ = 0;
  bool changed_ = false;
};

// An item of a media-control sound's status, in tenths.
int MciSoundTenths(UINT handle, DWORD item) {
  // Has to live until the status has been answered, as the number comes in the format then in
  // force.
  MillisecondsSCOPE ms(handle);
  MCI_STATUS_PARMS status{0, 0, item, 0};
  SendMciCommand(handle, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &status);
  // Rounds down: 2570 milliseconds are 25 tenths.
  return static_cast<int>(status.dwReturn / 100);
}

}  // namespace

void SeekSound(UINT handle, int tenths, DWORD flags) {
  MediaSERVICES& s = TheMediaServices();
  if (IsMp3Handle(handle)) {
    if (!s.mp3SeekSound(handle, tenths, flags)) throw MciEXPECTION(257);
    return;
  }
  if (IsClipSoundHandle(handle)) {
    ClipAnswer(s.amSeekSound ? s.amSeekSound(handle, tenths, flags) : kClipFailure);
    return;
  }
  // The scope spans the whole seek. SeekMciDevice waits for its end, so the old format comes back
  // only after the position has been used.
  MillisecondsSCOPE ms(handle);
  SeekMciDevice(handle, Milliseconds(tenths), flags);
}

void PauseSound(UINT handle) {
  MediaSERVICES& s = TheMediaServices();
  if (IsMp3Handle(handle)) {
    if (!s.mp3PauseSound(handle)) throw MciEXPECTION(257);
    return;
  }
  if (IsClipSoundHandle(handle)) {
    ClipAnswer(ClipCall(s.amPauseSound, handle));
    return;
  }
  MCI_GENERIC_PARMS p{0};
  // Failures of the MP3 and streaming entries are raised, but a media-control device that cannot
  // pause is left as it is, without an error. ResumeSound does the same.
  try {
    SendMciCommand(handle, MCI_PAUSE, MCI_WAIT, &p);
  } catch (const MciEXPECTION&) {
  }
}

void ResumeSound(UINT handle) {
  MediaSERVICES& s = TheMediaServices();
  if (IsMp3Handle(handle)) {
    if (!s.mp3ResumeSound(handle)) throw MciEXPECTION(257);
    return;
  }
  if (IsClipSoundHandle(handle)) {
    ClipAnswer(ClipCall(s.amResumeSound, handle));
    return;
  }
  MCI_GENERIC_PARMS p{0};
  try {
    SendMciCommand(handle, MCI_RESUME, MCI_WAIT, &p);
  } catch (const MciEXPECTION&) {
  }
}

void CloseSound(UINT handle) {
  MediaSERVICES& s = TheMediaServices();
  if (IsMp3Handle(handle)) {
    s.mp3CloseSound(handle);
  } else if (handle >= kFirstClipSoundHandle && handle != kNoMedium) {
    ClipCall(s.amCloseSound, handle);
  } else {
    CloseMciDevice(handle);
  }
}

// The length in tenths of a second. A failure in the MP3 or streaming entries gives 0, while one
// in the media control interface is raised.
int GetSoundFileLength(const char* path) {
  const std::string upper = Upper(path);
  MediaSERVICES& s = TheMediaServices();
  int n = 0;
  if (IsMpegAudioName(upper)) return s.mp3GetSoundLength2(path, &n) ? n : 0;
  if (StreamingMediaPresent) return s.amGetSoundLength && s.amGetSoundLength(path, &n) >= 0 ? n : 0;
  // MPEG names and the streaming library have been dealt with above, so OpenSound can only give a
  // media-control device here, already set to milliseconds. It is closed again on both ways out,
  // by the error or by the close below.
  const UINT device = OpenSound(path);
  MCI_STATUS_PARMS status{0, 0, MCI_STATUS_LENGTH, 0};
  DWORD err = s.sendCommand(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, Block(&status));
  if (err) throw MciEXPECTION(err, device);
  s.sendCommand(device, MCI_CLOSE, 0, 0);
  return static_cast<int>(status.dwReturn / 100);
}

int GetSoundLength(UINT handle) {
  MediaSERVICES& s = TheMediaServices();
  int n = 0;
  if (IsMp3Handle(handle)) return s.mp3GetSoundLength(handle, &n) ? n : 0;
  if (IsClipSoundHandle(handle))
    return s.amGetSoundIdLength && s.amGetSoundIdLength(handle, &n) >= 0 ? n : 0;
  return MciSoundTenths(handle, MCI_STATUS_LENGTH);
}

// Position in tenths, 0 when the MP3 or streaming entries fail; like GetSoundLength it raises only
// media control errors.
int GetSoundPos(UINT handle) {
  MediaSERVICES& s = TheMediaServices();
  int n = 0;
  if (IsMp3Handle(handle)) return s.mp3GetSoundCurPos(handle, &n) ? n : 0;
  if (IsClipSoundHandle(handle)) return s.amGetSoundCurPos && s.amGetSoundCurPos(handle, &n) >= 0 ? n : 0;
  return MciSoundTenths(handle, MCI_STATUS_POSITION);
}

// ---- CD audio

UINT OpenCdAudio() {
  MCI_OPEN_PARMSA open{0, 0, "cdaudio", nullptr, nullptr};
  SendMciCommand(0, MCI_OPEN, MCI_OPEN_TYPE, &open);
  // In this format a position names a track, which PlayTracks depends on. A drive that refuses it
  // is closed by the error.
  MCI_SET_PARMS set{0, MCI_FORMAT_TMSF, 0};
  DWORD err = TheMediaServices().sendCommand(open.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, Block(&set));
  if (err) throw MciEXPECTION(err, open.wDeviceID);
  return open.wDeviceID;
}

namespace {
void PlayTracks(HWND notify, UINT device, int firstTrack, int lastTrack, DWORD flags) {
  // The end is the start of the track after the last, so the last plays
  // to its end.
  MCI_PLAY_PARMS play{reinterpret_cast<DWORD_PTR>(notify), MCI_MAKE_TMSF(static_cast<BYTE>(firstTrack), 0, 0, 0),
                      MCI_MAKE_TMSF(static_cast<BYTE>(lastTrack + 1), 0, 0, 0)};
  // Tracks 2 to 4 are played from the start of 2 to the start of 5. The driver heeds the two ends
  // only if the flags hold MCI_FROM and MCI_TO.
  SendMciCommand(device, MCI_PLAY, flags, &play);
}
}  // namespace

void PlayCdTracks(HWND notify, UINT device, int firstTrack, int lastTrack, DWORD flags) {
  if (device == kNoMedium) throw MciEXPECTION(257);
  // Drops MCI_WAIT, as in PlayOpenSound.
  PlayTracks(notify, device, firstTrack, lastTrack, flags & 0xD);
}

UINT OpenAndPlayCdTracks(HWND notify, int firstTrack, int lastTrack, DWORD flags) {
  const UINT device = OpenCdAudio();
  try {
    // Keeps only the from and to bits of the caller and always asks for the end notice, so the
    // call does not wait for the music.
    PlayTracks(notify, device, firstTrack, lastTrack, (flags & 0xC) | MCI_NOTIFY);
  } catch (const MciEXPECTION& e) {
    // Opened here: not left open behind the failure.
    throw MciEXPECTION(e.m_nError, device);
  }
  return device;
}

// Gives the kind that the animation operations take. The extension is compared whole, with its dot
// and without regard to case: ".MPG" gives 4, "mpg" gives -1. Callers should test for -1 before
// opening, since RouteOf passes that value to the streaming library when it is ready.
int GetAnimKind(const char* ext) {
  if (!ext) return -1;
  static const struct {
    const char* ext;
    int kind;
  } kinds[] = {{".flc", 0}, {".fli", 0}, {".gif", 1}, {".avi", 2}, {".mov", 3}, {".mpg", 4}, {".dat", 4}};
  for (auto& k : kinds)
    if (strcasecmp(ext, k.ext) == 0) return k.kind;
  return -1;
}
