// The built-in animation devices: twin families of small media-control-like
// devices for FLC/FLI (over the FLC decoder) and GIF (over the GIF decoder).
// Each family has 20 slots; the media device layer calls them with
// slot = handle - 0x8000 (FLC) or - 0x9000 (GIF). Every function answers 0 or
// a media-control error number. Playback steps come from one 60 ms timer per
// family and from the player's idle tick (OnFlcIdle, OnGifIdle).
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/win32/Types.h"

// Open flags.
constexpr DWORD kAnimOpenOwnWindow = 0x100;
// Play flags.
constexpr DWORD kAnimPlayNotify = 0x1;
constexpr DWORD kAnimPlayWait = 0x2;
constexpr DWORD kAnimPlayFrom = 0x4;
constexpr DWORD kAnimPlayTo = 0x8;
// Seek flags.
constexpr DWORD kAnimSeekToStart = 0x100;
constexpr DWORD kAnimSeekToEnd = 0x200;
constexpr DWORD kAnimSeekTo = 0x8;
// Where/Put flags.
constexpr DWORD kAnimWhereSource = 0x20000;
constexpr DWORD kAnimWhereDestination = 0x40000;
// Status items and modes.
constexpr DWORD kAnimStatusLength = 1;
constexpr DWORD kAnimStatusPosition = 2;
constexpr DWORD kAnimStatusMode = 4;
constexpr DWORD kAnimModePlaying = 526;
constexpr DWORD kAnimModeStopped = 525;

constexpr int kAnimSlots = 20;

DWORD mciFlcOpen(const char* path, DWORD flags, DWORD style, HWND parent, LONG transparent, int* slot);
DWORD mciFlcClose(int slot);
DWORD mciFlcWhere(int slot, RECT* rect, DWORD flags);
DWORD mciFlcPut(int slot, const RECT* rect, DWORD flags);
DWORD mciFlcUpdate(int slot, HDC dc, const RECT* clip);
DWORD mciFlcPlay(int slot, int first, int last, DWORD flags, HWND notify);
DWORD mciFlcStop(int slot);
DWORD mciFlcWindow(int slot, HWND window, int show, const char* caption);
DWORD mciFlcGetHwnd(int slot, HWND* window);
DWORD mciFlcStatus(int slot, DWORD item, DWORD* value);
DWORD mciFlcSeek(int slot, int frame, DWORD flags);
DWORD mciFlcPause(int slot);
DWORD mciFlcResume(int slot);
DWORD mciFlcPalette(int slot, HPALETTE* palette);
DWORD mciFlcSetPalette(int slot, HPALETTE palette);
DWORD mciFlcScaleSpeed(int slot, int percent);
DWORD mciFlcGetDibs(int slot, BITMAPINFOHEADER** header, void** bits, BITMAPINFOHEADER** maskHeader, void** maskBits);
DWORD mciFlcPopulorColor(int slot, COLORREF* colour);
void OnFlcIdle();

DWORD mciGifOpen(const char* path, DWORD flags, DWORD style, HWND parent, LONG transparent, int* slot);
DWORD mciGifClose(int slot);
DWORD mciGifWhere(int slot, RECT* rect, DWORD flags);
DWORD mciGifPut(int slot, const RECT* rect, DWORD flags);
DWORD mciGifUpdate(int slot, HDC dc, const RECT* clip);
DWORD mciGifPlay(int slot, int first, int last, DWORD flags, HWND notify);
DWORD mciGifStop(int slot);
DWORD mciGifWindow(int slot, HWND window, int show, const char* caption);
DWORD mciGifGetHwnd(int slot, HWND* window);
DWORD mciGifStatus(int slot, DWORD item, DWORD* value);
DWORD mciGifSeek(int slot, int frame, DWORD flags);
DWORD mciGifPause(int slot);
DWORD mciGifResume(int slot);
DWORD mciGifPalette(int slot, HPALETTE* palette);
DWORD mciGifSetPalette(int slot, HPALETTE palette);
DWORD mciGifScaleSpeed(int slot, int percent);
DWORD mciGifGetDibs(int slot, BITMAPINFOHEADER** header, void** bits, BITMAPINFOHEADER** maskHeader, void** maskBits);
DWORD mciGifPopulorColor(int slot, COLORREF* colour);
void OnGifIdle();
// Whether the slot's play has run out and told its end with no order to the
// slot since: an end notice of the slot taken while this is false belongs to
// a play that a later order replaced.
bool FlcPlayEnded(int slot);
bool GifPlayEnded(int slot);
// Whether an open slot of either family plays (a paused or finished
// animation does not: no step of its family has anything to do).
bool AnimDevicesPlaying();

// Copies a frame image's rows to a device context in bands of five rows
// through a memory bitmap, from the bottom of the image upwards.
void BlitFrameBands(HDC dc, int x, int y, const BITMAPINFOHEADER* header, const void* bits, DWORD rop);

// Test entry: closes every slot of both families.
void ResetAnimDevices();
