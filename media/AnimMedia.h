// Animation operations of the media device layer. Each takes (handle, kind):
// kind 0 goes to the FLC/FLI device family (slot = handle - 0x8000), kind 1
// to the GIF family (slot = handle - 0x9000); other kinds go to the
// streaming-media library when it is ready, else kinds 2-4 to the media
// control interface's video devices and any other kind does nothing. Every
// failure raises MciEXPECTION, except CloseAnim, which answers 0.
#pragma once

#include "media/MediaDevice.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win32/Types.h"

// The streaming-media library's video entries, replaceable as a whole
// (tests); an entry left null answers -276.
struct ClipVideoSERVICES {
  int (*openAnim)(LPCSTR path, int noAudio, int audioOnly, HWND parent, const RECT* rect, DWORD style,
                  int ownRenderer, UINT* id);
  int (*runClipAnim)(UINT id, int from, int to, int speed, DWORD flags, HWND window, UINT message);
  int (*pauseAnim)(UINT id);
  int (*resumeAnim)(UINT id);
  int (*closeAnim)(UINT id);
  int (*setDestWindow)(UINT id, HWND window, int show, LPCSTR caption, DWORD flags);
  int (*getDestWindow)(UINT id, HWND* window);
  int (*setWindowOwner)(UINT id, HWND parent);
  int (*getWindowRect)(UINT id, RECT* rect);
  int (*setWindowPos)(UINT id, HWND insertAfter, const RECT* rect, UINT flags);
  int (*setMouseEnable)(UINT id, BOOL enable);
  int (*setWindowVisible)(UINT id, BOOL show);
  int (*getLength)(UINT id, int* frames);
  int (*getCurPos)(UINT id, int* frame);
  int (*getPlaying)(UINT id, int* playing);
  int (*seekAnim)(UINT id, int frame, DWORD flags);
  int (*captureFrame)(UINT id, int frame, HDC dc);
  int (*getRect)(UINT id, RECT* rect);
  int (*setRect)(UINT id, const RECT* rect);
  int (*getSize)(UINT id, int* width, int* height);
  int (*getPalette)(UINT id, HPALETTE* palette);
  int (*setPalette)(UINT id, HPALETTE palette);
  int (*update)(UINT id, HDC dc, const RECT* rect);
  int (*getDibs)(UINT id, const BITMAPINFO** image, const void** imageBits, const BITMAPINFO** mask,
                 const void** maskBits);
  int (*setWriteBack)(UINT id, DWORD* word);
};
ClipVideoSERVICES& TheClipVideoServices();
// The library's own entries.
ClipVideoSERVICES DefaultClipVideoServices();

// The media-control seek flag of SeekAnim that goes to the given frame.
constexpr DWORD kMediaSeekToFrame = 0x8;

UINT OpenAnim(const char* path, int kind, int noAudio, int audioOnly, HWND parent, const RECT* dest, DWORD style,
              LONG colorKey, int ownWindow);
void PlayAnim(UINT handle, int kind, int from, int to, int speed, DWORD flags, HWND notify);
void PauseAnim(UINT handle, int kind);
void ResumeAnim(UINT handle, int kind);
// 1 closed, 0 refused (nothing is raised).
BOOL CloseAnim(UINT handle, int kind);
void SetAnimWindow(UINT handle, int kind, HWND window, int show, const char* caption, DWORD flags);
HWND GetAnimWindow(UINT handle, int kind);
void SetAnimParent(UINT handle, int kind, HWND parent);
void GetAnimWindowRect(UINT handle, int kind, RECT* rect);
void SetAnimWindowPos(UINT handle, int kind, HWND insertAfter, const RECT* rect, UINT flags);
void EnableAnimWindow(UINT handle, int kind, BOOL enable);
void ShowAnimWindow(UINT handle, int kind, BOOL show);
void HideAnimWindow(UINT handle, int kind);
int GetAnimLength(UINT handle, int kind);
// The current frame; -1 when the kind has no position.
int GetAnimPos(UINT handle, int kind);
void SeekAnim(UINT handle, int kind, int frame, DWORD flags);
// Whether an end notice of the medium taken now is its current play's: false
// for a built-in animation given an order (play, seek, pause, resume, stop)
// after its play ran out and before its notice was taken. The notices of
// the other kinds are taken as they come.
bool AnimPlayEnded(UINT handle, int kind);
void ShowAnimFrame(UINT handle, int kind, int frame, HDC dc);
void GetAnimSourceRect(UINT handle, int kind, RECT* rect);
void PutAnimRect(UINT handle, int kind, const RECT* rect);
void GetAnimSize(UINT handle, int kind, int* width, int* height);
HPALETTE GetAnimPalette(UINT handle, int kind);
void SetAnimPalette(UINT handle, int kind, HPALETTE palette);
void UpdateAnim(UINT handle, int kind, HDC dc, const RECT* rect);
// The current frame's colour image and mask; false (the outputs as the
// caller set them) for media-control videos and other kinds.
bool GetAnimDibs(UINT handle, int kind, const BITMAPINFO** image, const void** imageBits, const BITMAPINFO** mask,
                 const void** maskBits);
void GetAnimPopularColor(UINT handle, int kind, COLORREF* colour);
// Hands over a word that the streaming-media library sets when a video
// drawn into the page has a new frame.
void SetAnimWriteBack(UINT handle, int kind, DWORD* word);
void StepAnimPlayersIdle();
int GetOpenAnimCount();
// True while the medium plays on towards its end: false once it has reached
// it, while it is paused or stopped, and for one the device cannot answer
// about (nothing is raised).
bool AnimPlays(UINT handle, int kind);
// True while a later step of the players could change something: an FLC or
// GIF plays, or another open medium (a video) does.
bool AnimPlayersBusy();
