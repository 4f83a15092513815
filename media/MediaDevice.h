// The media device layer: one number space of media handles over the media
// control interface, the built-in animation players, the streaming-media
// library and the MPEG-audio library, and one exception for every failure.
//
// Handle ranges: below 0x8000 a media-control device id; 0x8000 + slot the
// FLC/FLI player; 0x9000 + slot the GIF player; 0xA000 + slot and 0xB000 +
// slot the streaming-media library's videos and sounds; 0xC000 and above the
// MPEG-audio library; 0xFFFF no medium.
//
// Sound positions and lengths are tenths of a second at this interface (the
// media control interface counts milliseconds); flags are media-control
// words: 1 notify, 2 wait, 4 from, 8 to; seeks 0x100 start, 0x200 end, 8 to.
#pragma once

#include "platform/win32/Types.h"

constexpr UINT kNoMedium = 0xFFFF;
constexpr UINT kFirstFlcHandle = 0x8000;
constexpr UINT kFirstGifHandle = 0x9000;
constexpr UINT kFirstClipVideoHandle = 0xA000;
constexpr UINT kFirstClipSoundHandle = 0xB000;
constexpr UINT kFirstMp3Handle = 0xC000;

// The message of a streaming-media library event (lParam: its handle).
constexpr UINT MediaEventMessage = 1224 + 1;
// The message of changed frames of the built-in players (wParam the media
// handle, lParam the address of a window rectangle valid only while the
// message is handled: it is sent, never posted).
constexpr UINT MediaFrameMessage = 1224;

// The exception every failing media operation throws, carrying a
// media-control error number. A throw that names a media-control device
// closes it: throw sites name only a device this layer opened for the
// operation that failed (never one the caller holds); 0xFFFF names none.
class MciEXPECTION {
 public:
  explicit MciEXPECTION(DWORD error, UINT openedDevice = kNoMedium);
  MciEXPECTION(const MciEXPECTION& other) : m_nError(other.m_nError) {}
  MciEXPECTION& operator=(const MciEXPECTION& other) {
    m_nError = other.m_nError;
    return *this;
  }
  DWORD m_nError;
};

// The two start-up flags: the answer of IsAMovieInstalled, and whether the
// streaming library's filter was registered. Set once at start-up.
extern int StreamingMediaPresent;
extern int ClipFilterRegistered;
void SetMediaStartupFlags(int streamingMediaPresent, int clipFilterRegistered);
// Videos and animations of kinds 2-4 go to the streaming library only when
// both flags are set.
bool IsClipPlayerReady();

// ---- the back ends the layer calls, replaceable as a whole (tests record
// what the layer sends). A streaming-library entry a test leaves null
// answers -276.
struct MediaSERVICES {
  DWORD (*sendCommand)(UINT device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);
  BOOL (*getErrorString)(DWORD error, LPSTR text, UINT length);
  int (*messageBox)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

  BOOL (*mp3Open)(LPCSTR path, UINT* handle);
  BOOL (*mp3PlaySound)(HWND window, LPCSTR path, int from, int to, DWORD flags, UINT* handle);
  BOOL (*mp3PlaySoundId)(HWND window, UINT handle, int from, int to, DWORD flags);
  BOOL (*mp3SeekSound)(UINT handle, int tenths, DWORD flags);
  BOOL (*mp3PauseSound)(UINT handle);
  BOOL (*mp3ResumeSound)(UINT handle);
  BOOL (*mp3GetSoundLength)(UINT handle, int* tenths);
  BOOL (*mp3GetSoundLength2)(LPCSTR path, int* tenths);
  BOOL (*mp3GetSoundCurPos)(UINT handle, int* tenths);
  void (*mp3CloseSound)(UINT handle);

  int (*amOpenSound)(LPCSTR path, UINT* id);
  int (*amTestSound)(HWND window, LPCSTR path, int from, int to, DWORD flags, UINT message, UINT* id);
  int (*runClipSoundId)(HWND window, UINT handle, int from, int to, DWORD flags, UINT message);
  int (*amSeekSound)(UINT handle, int tenths, DWORD flags);
  int (*amPauseSound)(UINT handle);
  int (*amResumeSound)(UINT handle);
  int (*amCloseSound)(UINT handle);
  int (*amGetSoundLength)(LPCSTR path, int* tenths);
  int (*amGetSoundIdLength)(UINT handle, int* tenths);
  int (*amGetSoundCurPos)(UINT handle, int* tenths);
  int (*amGetEventByLParam)(LPARAM handle, LONG* code, LPARAM* param1, LPARAM* param2);
  int (*amFreeEventByLParam)(LPARAM handle, LONG code, LPARAM param1, LPARAM param2);
};
MediaSERVICES& TheMediaServices();
// The platform's own back ends.
MediaSERVICES DefaultMediaServices();

// The next pending event of a streaming-library medium (negative when none
// or the library is absent), and its release. Event code 1 is completion.
int GetClipEvent(LPARAM handle, LONG* code, LPARAM* param1, LPARAM* param2);
void FreeClipEvent(LPARAM handle, LONG code, LPARAM param1, LPARAM param2);

// ---- command routines
// mciSendCommandA; a nonzero answer raises it (naming no device: nothing
// was opened by the command that failed).
void SendMciCommand(UINT device, UINT message, DWORD flags, void* parameters);
// The same command as a probe (MCI_TEST added): the answer, never raised.
DWORD TestMciCommand(UINT device, UINT message, DWORD flags, void* parameters);
// MCI_SEEK with the flags masked to 0x308 plus wait.
void SeekMciDevice(UINT device, DWORD position, DWORD flags);
// Stops and closes a device, dropping every failure.
void CloseMciDevice(UINT device);
// The platform's text for the error in a warning box owned by the window,
// captioned with resource text 4147.
void ShowMediaError(const MciEXPECTION& error, HWND window);
constexpr UINT IDS_MEDIA_ERROR_CAPTION = 4147;
// Media-control rectangles {left, top, width, height} to window rectangles
// and back, in place.
void MciRectToRect(RECT* rect);
void RectToMciRect(RECT* rect);

// ---- sounds
UINT OpenSound(const char* path);
UINT PlaySoundFile(HWND notify, const char* path, int from, int to, DWORD flags);
void PlayOpenSound(HWND notify, UINT handle, int from, int to, DWORD flags);
void SeekSound(UINT handle, int tenths, DWORD flags);
void PauseSound(UINT handle);
void ResumeSound(UINT handle);
void CloseSound(UINT handle);
int GetSoundFileLength(const char* path);
int GetSoundLength(UINT handle);
int GetSoundPos(UINT handle);

// ---- CD audio (media control interface only)
UINT OpenCdAudio();
void PlayCdTracks(HWND notify, UINT device, int firstTrack, int lastTrack, DWORD flags);
UINT OpenAndPlayCdTracks(HWND notify, int firstTrack, int lastTrack, DWORD flags);

// The animation kind of a file extension with its dot, case ignored: 0
// ".flc"/".fli", 1 ".gif", 2 ".avi", 3 ".mov", 4 ".mpg"/".dat"; -1 else.
int GetAnimKind(const char* ext);

// Forgets the start-up flags and restores the platform back ends (tests).
void ResetMediaLayer();
