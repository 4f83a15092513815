// TarvinDocINFO: the process-wide text-layout defaults (paragraph formats,
// character formats, the named colour table, page geometry and layout grids)
// and the small drawing helpers of the layout context (margins by page parity,
// the logical box, the grey-rectangle merger).
#pragma once

#include "text/formats/TextContainers.h"
#include "text/formats/TextFormats.h"

struct TypesetCONTEXT;

struct ColorENTRY {
  BYTE Name[16] = {};   // FontMBCS
  ColorSPEC Color;
  DWORD Id = 0;
};

struct PageGEOMETRY {
  int Width = 0, Height = 0;
  int LeftMargin = 0, SecondMargin = 0;
  int TopMargin = 0, BottomMargin = 0;
  int Flags = 0;  // bit 0: facing pages
};

struct LayoutGRID {
  int XOrigin = 0, YOrigin = 0;
  int CharPitch = 0, LinePitch = 0;
};

struct TitleFontENTRY {
  DWORD FontId = 0;
  BYTE Rest[68] = {};
};

class TarvinDocINFO {
 public:
  TarvinDocINFO();
  ~TarvinDocINFO();
  TarvinDocINFO(const TarvinDocINFO&) = delete;
  TarvinDocINFO& operator=(const TarvinDocINFO&) = delete;

  DWORD m_nUnit = 254000;
  short m_nShort1 = 0, m_nShort2 = 0;
  char m_Description[296] = {};
  PageGEOMETRY m_Page;
  DWORD m_Pair1[2] = {0, 0};
  DWORD m_Pair2[2] = {5000, 5000};
  short m_ShortPair[2] = {1, 12};
  DWORD m_Four[4] = {1, 1, 1, 1};
  int m_nColors = 0;
  ColorENTRY* m_pColors = nullptr;
  StringLIST m_Texts;
  ParaFormatLIST m_ParaFormats;
  TextFormatLIST m_TextFormats;
  TextFormatLIST m_PresetFormats;
  DWORD m_nAfterLists = 0;
  LayoutGRID m_Grids[4];
  int m_nTitleFonts = 0;
  TitleFontENTRY* m_pTitleFonts = nullptr;
};

// The application's text defaults: start-up builds one record and keeps it
// in both words; the exit handler deletes it.
extern TarvinDocINFO* g_pTextDefaults;
extern TarvinDocINFO* g_pTextDefaults2;

bool AddDefaultTextFormat(TextFormatLIST& list);
bool AddPresetTextFormats(TextFormatLIST& list);
void BuildColorTable(TarvinDocINFO& info);
const ColorSPEC* GetColorSpec(const TarvinDocINFO& info, DWORD id);
void GetColorName(const TarvinDocINFO& info, DWORD id, char* out80);
DWORD NewColorId(const TarvinDocINFO& info, DWORD start);
int GetLeftMargin(const PageGEOMETRY& page, int pageIndex);
int GetRightMargin(const PageGEOMETRY& page, int pageIndex);

void DrawPageGuides(TypesetCONTEXT* context, DWORD colour);
void SetLogicalBox(TypesetCONTEXT* context);
void BeginGreyMerge(TypesetCONTEXT* context);
int AddGreyRect(TypesetCONTEXT* context, const RECT& r, int tolerance);
int AddGreyRectXYWH(TypesetCONTEXT* context, int x, int y, int w, int h, int tolerance);
void FlushGreyRect(TypesetCONTEXT* context);
void EndGreyMerge(TypesetCONTEXT* context);
// Hooks without a body; the inline-metafile drawing calls the last one.
void TextHookA();
void TextHookB();
void TextHookC();
void TextHookD();
void TextDeviceHook(struct DeviceCONTEXT* device);
