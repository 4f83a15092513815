// Services of later subsystems that start-up and the start-up picture window
// call. Each has its declared interface here and the least body that lets
// start-up go on until its own subsystem provides it (streaming media,
// media playback and the picture cache, the text engine's tables, the
// transition set-up, COM, and the play view).
#pragma once

#include "platform/win32/Types.h"

class CWnd;
class VelmoraDoc;

// ---- streaming-media library
int IsAMovieInstalled();
int AMRegMyFilter(const char* path);
int AMUnregMyFilter(const char* path);
int AMGetEventByLParam(LPARAM handle, LONG* eventCode, LPARAM* param1, LPARAM* param2);
int AMFreeEventByLParam(LPARAM handle, LONG eventCode, LPARAM param1, LPARAM param2);

// ---- COM
LONG CoInitialize(void* reserved);
void CoUninitialize();

// ---- media playback and graphic import
// The exception of every failing media operation: a media-control error.
class MciEXPECTION {
 public:
  explicit MciEXPECTION(DWORD error) : m_nError(error) {}
  DWORD m_nError;
};
constexpr UINT kNoMedium = 0xFFFF;
// 0 FLC/FLI, 1 GIF, 2 AVI, 3 MOV, 4 MPEG, -1 anything else.
int GetAnimKind(const char* ext);
UINT OpenAnim(const char* path, int kind, int noAudio, int audioOnly, HWND parent, const RECT* dest,
              DWORD style, LONG colorKey, int ownWindow);
void PlayAnim(UINT handle, int kind, int from, int to, int speed, DWORD flags, HWND notify);
void UpdateAnim(UINT handle, int kind, HDC dc, const RECT* rect);
BOOL CloseAnim(UINT handle, int kind);
void GetAnimSize(UINT handle, int kind, int* width, int* height);
UINT PlaySoundFile(HWND notify, const char* file, int from, int to, DWORD flags);
void PlayOpenSound(HWND notify, UINT handle, int from, int to, DWORD flags);
void CloseSound(UINT handle);
void StepAnimPlayersIdle();
void ResetImportOptions(int unused);

// ---- picture cache
struct ImageBuffNODE {
  int width = 0;
  int height = 0;
  HBITMAP bitmap = nullptr;
};
ImageBuffNODE* LoadImageBuff(const char* file, int width, int height, LONG colorKey);
void FreeImageBuff(ImageBuffNODE* node);

// ---- text engine
void InitFontTable();
void FreeFontTable();
void InitLayoutLineStore();
void FreeLayoutLineStore();
class TarvinDocINFO {
 public:
  TarvinDocINFO() = default;
};
// The six words of the text engine's global settings that start-up fills.
struct TextEngineSETTINGS {
  int uiFontHeight = 0;
  int labelFontHeight = 0;
  int sizeClassPlus8 = 0;
  int sizeClass = 0;
  int sizeClassA = 0;
  int sizeClassB = 0;
};
TextEngineSETTINGS& TheTextEngineSettings();

// ---- player engine
void InitTransitionOrders();
void FreeTransitionOrders();
// Makes, prepares and starts the play view for the document and answers it
// as the main window; null while the player engine is not built.
CWnd* CreatePlayView(VelmoraDoc* doc);
