// Least bodies of the services of later subsystems (see the header). Each
// answers what lets start-up go on: no streaming media, no media that opens,
// no picture, no play view.
#include "app/PendingServices.h"

#include <cctype>
#include <cstring>
#include <strings.h>

int IsAMovieInstalled() { return 0; }
int AMRegMyFilter(const char*) { return -1; }
int AMUnregMyFilter(const char*) { return 0; }
int AMGetEventByLParam(LPARAM, LONG*, LPARAM*, LPARAM*) { return -1; }
int AMFreeEventByLParam(LPARAM, LONG, LPARAM, LPARAM) { return 0; }

LONG CoInitialize(void*) { return 0; }
void CoUninitialize() {}

int GetAnimKind(const char* ext) {
  if (!ext) return -1;
  static const struct {
    const char* ext;
    int kind;
  } kinds[] = {{".flc", 0}, {".fli", 0}, {".gif", 1}, {".avi", 2}, {".mov", 3}, {".mpg", 4}, {".mpeg", 4}};
  for (auto& k : kinds)
    if (strcasecmp(ext, k.ext) == 0) return k.kind;
  return -1;
}

// Media error 263: the device cannot be opened.
UINT OpenAnim(const char*, int, int, int, HWND, const RECT*, DWORD, LONG, int) { throw MciEXPECTION(263); }
void PlayAnim(UINT, int, int, int, int, DWORD, HWND) { throw MciEXPECTION(263); }
void UpdateAnim(UINT, int, HDC, const RECT*) {}
BOOL CloseAnim(UINT, int) { return FALSE; }
void GetAnimSize(UINT, int, int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
}
UINT PlaySoundFile(HWND, const char*, int, int, DWORD) { throw MciEXPECTION(263); }
void PlayOpenSound(HWND, UINT, int, int, DWORD) { throw MciEXPECTION(263); }
void CloseSound(UINT) {}
void StepAnimPlayersIdle() {}
void ResetImportOptions(int) {}

ImageBuffNODE* LoadImageBuff(const char*, int, int, LONG) { return nullptr; }
void FreeImageBuff(ImageBuffNODE* node) { delete node; }

void InitFontTable() {}
void FreeFontTable() {}
void InitLayoutLineStore() {}
void FreeLayoutLineStore() {}

TextEngineSETTINGS& TheTextEngineSettings() {
  static TextEngineSETTINGS settings;
  return settings;
}

void InitTransitionOrders() {}
void FreeTransitionOrders() {}

CWnd* CreatePlayView(VelmoraDoc*) { return nullptr; }
