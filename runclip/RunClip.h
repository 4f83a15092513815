// runclip: video and sound files played through the streaming-media
// service, offered as plain functions. An open answers an id (0xA000 +
// slot for a video, 0xB000 + slot for a sound, 8 slots each); every later
// call names it. Results: 0 or more success, -1 no free slot (opens) or no
// such medium, -275 the file could not be rendered, -276 any other failure.
//
// Units: video positions and lengths in frames; sound positions and
// lengths in tenths of a second; rates in percent (0 = 100). Flags are the
// media-control words: 2 wait (sounds), 4 start given, 8 stop given.
//
// Events of a playing medium arrive as the caller's message (lParam the
// id); the caller drains them with AMGetEventByLParam and frees each with
// AMFreeEventByLParam. Event code 1 is completion.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/win32/Types.h"

#define RUNCLIP_API extern "C" __attribute__((visibility("default")))

constexpr UINT kClipFirstVideoId = 0xA000;
constexpr UINT kClipFirstSoundId = 0xB000;
constexpr int kClipSlots = 8;

// ---- probing and registration
RUNCLIP_API int IsAMovieInstalled();
RUNCLIP_API int AMRegMyFilter(const char* path);
RUNCLIP_API int AMUnregMyFilter(const char* path);

// ---- video
RUNCLIP_API int AMOpenAnim(LPCSTR path, int noAudio, int audioOnly, HWND owner, const RECT* rect, DWORD style,
                           int ownRenderer, UINT* id);
RUNCLIP_API int RunClipAnim(UINT id, int start, int stop, int rate, DWORD flags, HWND notify, UINT message);
RUNCLIP_API int AMPauseAnim(UINT id);
RUNCLIP_API int AMResumeAnim(UINT id);
RUNCLIP_API int AMCloseAnim(UINT id);
RUNCLIP_API int AMSeekAnim(UINT id, int frame, DWORD flags);
RUNCLIP_API int AMGetAnimLength(UINT id, int* frames);
RUNCLIP_API int AMGetAnimCurPos(UINT id, int* frame);
// 1 while the clip runs towards its stop position; 0 once it has reached it,
// or while it is paused or stopped.
RUNCLIP_API int AMGetAnimPlaying(UINT id, int* playing);
RUNCLIP_API int AMCaptureAnimFrame(UINT id, int frame, HDC dc);
RUNCLIP_API int AMAnimUpdate(UINT id, HDC dc, const RECT* rect);
RUNCLIP_API int AMGetAnimDIBs(UINT id, const BITMAPINFO** header, const void** bits, const BITMAPINFO** maskHeader,
                              const void** maskBits);
RUNCLIP_API int AMSetAnimWriteBackPtr(UINT id, DWORD* word);
RUNCLIP_API int AMGetAnimWH(UINT id, int* width, int* height);
RUNCLIP_API int AMGetAnimRect(UINT id, RECT* rect);
RUNCLIP_API int AMGetAnimWindowRect(UINT id, RECT* rect);
RUNCLIP_API int AMGetAnimDestWindow(UINT id, HWND* window);
RUNCLIP_API int AMSetAnimDestWindow(UINT id, HWND window, int show, LPCSTR caption, DWORD flags);
RUNCLIP_API int AMSetAnimWindowOwner(UINT id, HWND owner);
RUNCLIP_API int AMSetAnimWindowPos(UINT id, HWND insertAfter, const RECT* rect, UINT flags);
RUNCLIP_API int AMSetAnimMouseEnable(UINT id, BOOL enable);
RUNCLIP_API int AMSetAnimWindowVisible(UINT id, BOOL visible);
RUNCLIP_API int AMSetAnimRect(UINT id, const RECT* rect);
RUNCLIP_API int AMSetAnimPalHandle(UINT id, HPALETTE palette);
RUNCLIP_API int AMGetAnimPalHandle(UINT id, HPALETTE* palette);
RUNCLIP_API int AMGetAnimPopulorColor(UINT id, COLORREF* colour);

// ---- sound
RUNCLIP_API int AMOpenSound(LPCSTR path, UINT* id);
RUNCLIP_API int AMTestSound(HWND notify, LPCSTR path, int start, int stop, DWORD flags, UINT message, UINT* id);
RUNCLIP_API int RunClipSound(HWND notify, LPCSTR path, int start, int stop, DWORD flags, UINT message, UINT* id);
RUNCLIP_API int RunClipSoundID(HWND notify, UINT id, int start, int stop, DWORD flags, UINT message);
RUNCLIP_API int AMSeekSound(UINT id, int tenths, DWORD flags);
RUNCLIP_API int AMPauseSound(UINT id);
RUNCLIP_API int AMResumeSound(UINT id);
RUNCLIP_API int AMCloseSound(UINT id);
RUNCLIP_API int AMGetSoundLength(LPCSTR path, int* tenths);
RUNCLIP_API int AMGetSoundIdLength(UINT id, int* tenths);
RUNCLIP_API int AMGetSoundCurPos(UINT id, int* tenths);

// ---- events
RUNCLIP_API int AMGetEventByLParam(LPARAM id, LONG* code, LPARAM* param1, LPARAM* param2);
RUNCLIP_API int AMFreeEventByLParam(LPARAM id, LONG code, LPARAM param1, LPARAM param2);

// Closes every open medium (tests).
RUNCLIP_API void AMResetClipTables();
