// Services of animation playback and graphic import that start-up, the
// start-up picture window and the player call. Each has its declared
// interface here and the least body that lets its callers go on until the
// animation players and the metafile players provide it: no animation
// opens (its operations throw MciEXPECTION) and metafiles give no mask.
// Sounds, CD audio and the media errors are the media device layer's
// (media/MediaDevice.h); picture files are described and drawn by the
// raster import (media/import/RasterImport.h).
#pragma once

#include "media/MediaDevice.h"
#include "platform/gdi/GdiTypes.h"
#include "media/import/RasterImport.h"
#include "platform/win32/Types.h"

class WinDC;

// The media-control seek flag of SeekAnim that goes to the given frame.
constexpr DWORD kMediaSeekToFrame = 0x8;
UINT OpenAnim(const char* path, int kind, int noAudio, int audioOnly, HWND parent, const RECT* dest,
              DWORD style, LONG colorKey, int ownWindow);
void PlayAnim(UINT handle, int kind, int from, int to, int speed, DWORD flags, HWND notify);
void UpdateAnim(UINT handle, int kind, HDC dc, const RECT* rect);
BOOL CloseAnim(UINT handle, int kind);
void SeekAnim(UINT handle, int kind, int frame, DWORD flags);
void ShowAnimFrame(UINT handle, int kind, int frame, HDC dc);
void GetAnimSize(UINT handle, int kind, int* width, int* height);
int GetAnimLength(UINT handle, int kind);
HPALETTE GetAnimPalette(UINT handle, int kind);
// The current frame's colour image and mask of the built-in players (FLC/FLI
// and GIF); false when there is none.
bool GetAnimDibs(UINT handle, int kind, const BITMAPINFO** image, const void** imageBits,
                 const BITMAPINFO** mask, const void** maskBits);
void GetAnimPopularColor(UINT handle, int kind, COLORREF* colour);
void PauseAnim(UINT handle, int kind);
void ResumeAnim(UINT handle, int kind);
// The current frame; -1 when the kind has no position.
int GetAnimPos(UINT handle, int kind);
void PutAnimRect(UINT handle, int kind, const RECT* rect);
// The screen rectangle of an animation that plays in a window of its own,
// and its placement, enabling and parking.
void GetAnimWindowRect(UINT handle, int kind, RECT* rect);
void SetAnimWindowPos(UINT handle, int kind, HWND insertAfter, const RECT* rect, UINT flags);
void EnableAnimWindow(UINT handle, int kind, BOOL enable);
void HideAnimWindow(UINT handle, int kind);
// Hands over a word that the streaming-media library sets when a video
// drawn into the page has a new frame.
void SetAnimWriteBack(UINT handle, int kind, DWORD* word);
void StepAnimPlayersIdle();

// ---- graphic import
// The raster import (media/import) describes and draws picture files; the
// metafile mask is still to come.
void DrawMetafileMask(HDC dc, const RECT* rect, int kind, const char* file);
