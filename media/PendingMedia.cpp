// Least bodies of the media and import services (see the header).
#include "media/PendingMedia.h"

#include <strings.h>

// Media error 263: the device cannot be opened.
UINT OpenAnim(const char*, int, int, int, HWND, const RECT*, DWORD, LONG, int) { throw MciEXPECTION(263); }
void PlayAnim(UINT, int, int, int, int, DWORD, HWND) { throw MciEXPECTION(263); }
void UpdateAnim(UINT, int, HDC, const RECT*) {}
BOOL CloseAnim(UINT, int) { return FALSE; }
void SeekAnim(UINT, int, int, DWORD) { throw MciEXPECTION(263); }
void ShowAnimFrame(UINT, int, int, HDC) {}
void GetAnimSize(UINT, int, int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
}
int GetAnimLength(UINT, int) { return 0; }
HPALETTE GetAnimPalette(UINT, int) { return nullptr; }
bool GetAnimDibs(UINT, int, const BITMAPINFO** image, const void** imageBits, const BITMAPINFO** mask,
                 const void** maskBits) {
  if (image) *image = nullptr;
  if (imageBits) *imageBits = nullptr;
  if (mask) *mask = nullptr;
  if (maskBits) *maskBits = nullptr;
  return false;
}
void GetAnimPopularColor(UINT, int, COLORREF* colour) {
  if (colour) *colour = 0;
}
void PauseAnim(UINT, int) {}
void ResumeAnim(UINT, int) {}
int GetAnimPos(UINT, int) { return -1; }
void PutAnimRect(UINT, int, const RECT*) {}
void GetAnimWindowRect(UINT, int, RECT* rect) {
  if (rect) *rect = RECT{};
}
void SetAnimWindowPos(UINT, int, HWND, const RECT*, UINT) {}
void EnableAnimWindow(UINT, int, BOOL) {}
void HideAnimWindow(UINT, int) {}
void SetAnimWriteBack(UINT, int, DWORD*) {}
void StepAnimPlayersIdle() {}

void DrawMetafileMask(HDC, const RECT*, int, const char*) {}
