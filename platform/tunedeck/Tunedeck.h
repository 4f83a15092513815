// tunedeck: the small MPEG-audio library (layers I to III) the media layer
// imports. Files are opened into handles of 0xC000 and above; positions and
// lengths are tenths of a second; flags are the media-control words (1
// notify, 2 wait, 4 from, 8 to; seeks 0x100 to the start, 0x200 to the end,
// 8 to a position). Every call but MP3CloseSound answers nonzero on success.
// A play with the notify flag posts MM_MCINOTIFY (1, the handle) to its
// window when it ends. Sound goes through the process mixer.
#pragma once

#include "platform/win32/Types.h"

BOOL MP3Open(LPCSTR path, UINT* handle);
BOOL MP3PlaySound(HWND window, LPCSTR path, int from, int to, DWORD flags, UINT* handle);
BOOL MP3PlaySoundID(HWND window, UINT handle, int from, int to, DWORD flags);
BOOL MP3SeekSound(UINT handle, int tenths, DWORD flags);
BOOL MP3PauseSound(UINT handle);
BOOL MP3ResumeSound(UINT handle);
BOOL MP3GetSoundLength(UINT handle, int* tenths);
BOOL MP3GetSoundLength2(LPCSTR path, int* tenths);
BOOL MP3GetSoundCurPos(UINT handle, int* tenths);
void MP3CloseSound(UINT handle);

// Closes every handle (tests, shut-down).
void TunedeckReset();
