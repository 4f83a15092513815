// Installed fonts: the records and calls that describe the faces a logical
// font resolves to, their metrics, glyph shapes and kerning, and the font
// enumeration. Faces come from the host's installed outline fonts; the
// Windows face names that titles ask for are mapped onto installed faces by
// one alias table (Fonts.cpp). Character codes given to the "A" calls are in
// the process code page (two-byte codes as lead << 8 | trail).
#pragma once

#include <string>

#include "platform/gdi/GdiTypes.h"

// ---- Character sets.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define MAC_CHARSET 77
#define SHIFTJIS_CHARSET 128
#define HANGEUL_CHARSET 129
#define JOHAB_CHARSET 130
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255

// ---- Weights.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900

// ---- Pitch and family (LOGFONTA), precisions and qualities.
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_TT_ONLY_PRECIS 7
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5

// ---- TEXTMETRICA tmPitchAndFamily bits. TMPF_FIXED_PITCH set means the
// face is NOT fixed-pitch (the historical meaning of the bit).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_DEVICE 0x08
#define TMPF_TRUETYPE 0x04

// ---- Font types handed to enumeration callbacks.
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

#define NTM_ITALIC 0x00000001
#define NTM_BOLD 0x00000020
#define NTM_REGULAR 0x00000040
#define NTM_TT_OPENTYPE 0x00040000

// ---- GetGlyphOutline formats and outline record kinds.
#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_BEZIER 3
#define GGO_GRAY2_BITMAP 4
#define GGO_GRAY4_BITMAP 5
#define GGO_GRAY8_BITMAP 6
#define GGO_GLYPH_INDEX 0x0080
#define GGO_UNHINTED 0x0100
#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
#define TT_PRIM_QSPLINE 2
#define TT_PRIM_CSPLINE 3

#define LF_FULLFACESIZE 64

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
using LPTEXTMETRICA = TEXTMETRICA*;

struct NEWTEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
};

struct FONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
};

struct NEWTEXTMETRICEXA {
  NEWTEXTMETRICA ntmTm;
  FONTSIGNATURE ntmFontSig;
};

struct ENUMLOGFONTA {
  LOGFONTA elfLogFont;
  BYTE elfFullName[LF_FULLFACESIZE];
  BYTE elfStyle[LF_FACESIZE];
};

struct ENUMLOGFONTEXA {
  LOGFONTA elfLogFont;
  BYTE elfFullName[LF_FULLFACESIZE];
  BYTE elfStyle[LF_FACESIZE];
  BYTE elfScript[LF_FACESIZE];
};

// The callback gets an ENUMLOGFONT(EX)A and a NEWTEXTMETRIC(EX)A behind the
// first two pointers; a zero answer stops the enumeration.
using FONTENUMPROCA = int (*)(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD fontType,
                              LPARAM data);

struct ABC {
  int abcA;
  UINT abcB;
  int abcC;
};
using LPABC = ABC*;

struct KERNINGPAIR {
  WORD wFirst;
  WORD wSecond;
  int iKernAmount;
};
using LPKERNINGPAIR = KERNINGPAIR*;

struct GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;  // top left of the black box, y up from the baseline
  SHORT gmCellIncX;
  SHORT gmCellIncY;
};
using LPGLYPHMETRICS = GLYPHMETRICS*;

// 16.16 fixed point as stored in outline records: fraction first.
struct FIXED {
  WORD fract;
  SHORT value;
};
static_assert(sizeof(FIXED) == 4);

struct MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
};

struct POINTFX {
  FIXED x;
  FIXED y;
};
static_assert(sizeof(POINTFX) == 8);

// GGO_NATIVE output is a sequence of polygons: each a header (cb counts the
// header and all its curve records) followed by curve records of cpfx points.
struct TTPOLYGONHEADER {
  DWORD cb;
  DWORD dwType;  // TT_POLYGON_TYPE
  POINTFX pfxStart;
};
static_assert(sizeof(TTPOLYGONHEADER) == 16);

struct TTPOLYCURVE {
  WORD wType;  // TT_PRIM_LINE or TT_PRIM_QSPLINE
  WORD cpfx;
  POINTFX apfx[1];
};
static_assert(sizeof(TTPOLYCURVE) == 12);

struct PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
};
static_assert(sizeof(PANOSE) == 10);

// The four name fields hold byte offsets from the start of the record to
// 0-terminated strings stored after it, as the interface defines them.
struct OUTLINETEXTMETRICA {
  UINT otmSize;
  TEXTMETRICA otmTextMetrics;
  BYTE otmFiller;
  PANOSE otmPanoseNumber;
  UINT otmfsSelection;
  UINT otmfsType;
  int otmsCharSlopeRise;
  int otmsCharSlopeRun;
  int otmItalicAngle;
  UINT otmEMSquare;
  int otmAscent;
  int otmDescent;
  UINT otmLineGap;
  UINT otmsCapEmHeight;
  UINT otmsXHeight;
  RECT otmrcFontBox;
  int otmMacAscent;
  int otmMacDescent;
  UINT otmMacLineGap;
  UINT otmusMinimumPPEM;
  POINT otmptSubscriptSize;
  POINT otmptSubscriptOffset;
  POINT otmptSuperscriptSize;
  POINT otmptSuperscriptOffset;
  UINT otmsStrikeoutSize;
  int otmsStrikeoutPosition;
  int otmsUnderscoreSize;
  int otmsUnderscorePosition;
  char* otmpFamilyName;
  char* otmpFaceName;
  char* otmpStyleName;
  char* otmpFullName;
};

// ---- Face queries and metrics of the font selected into a DC.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// Copies the selected font's face name; with no buffer answers the length
// the name needs with its terminating zero, else the bytes copied.
int GetTextFaceA(HDC dc, int count, LPSTR face);
// Advances in pixels of the character codes first..last.
BOOL GetCharWidthA(HDC dc, UINT first, UINT last, INT* widths);
BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, INT* widths);
BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, LPABC widths);
// With no buffer answers the size the record needs; 0 on failure.
UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRICA* metrics);
// Pairs of one-byte character codes with their kerning in pixels. With no
// buffer answers the number of pairs.
DWORD GetKerningPairsA(HDC dc, DWORD count, LPKERNINGPAIR pairs);
// GGO_METRICS answers 0 after filling the metrics; the bitmap and outline
// formats answer the bytes the data takes (the size needed when no buffer is
// given). GDI_ERROR on failure or a buffer too small.
DWORD GetGlyphOutlineA(HDC dc, UINT ch, UINT format, LPGLYPHMETRICS metrics, DWORD size,
                       LPVOID buffer, const MAT2* matrix);
DWORD GetGlyphOutlineW(HDC dc, UINT ch, UINT format, LPGLYPHMETRICS metrics, DWORD size,
                       LPVOID buffer, const MAT2* matrix);
// Bytes of one table of the font file (table 0: the whole file), tag in file
// byte order. With no buffer answers the size; GDI_ERROR when absent.
DWORD GetFontData(HDC dc, DWORD table, DWORD offset, LPVOID buffer, DWORD size);

// ---- Enumeration. Each callback gets ENUMLOGFONTEXA/NEWTEXTMETRICEXA
// (EnumFontFamiliesExA) or ENUMLOGFONTA/NEWTEXTMETRICA (EnumFontFamiliesA).
// Both answer the callback's last answer, or 1 when nothing was enumerated.
int EnumFontFamiliesExA(HDC dc, const LOGFONTA* font, FONTENUMPROCA proc, LPARAM data,
                        DWORD flags);
int EnumFontFamiliesA(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM data);
// A style installed in several files (one design as Type 1 and as OpenType)
// is enumerated once. GdiEnumStyleCopies enumerates the styles of a family
// as EnumFontFamiliesA does, each copy of a style in its own record;
// GdiListedCopyOf tells whether a logical font is drawn with a copy that the
// enumeration does not list, and then gives the weight of the listed copy.
int GdiEnumStyleCopies(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM data);
bool GdiListedCopyOf(const LOGFONTA& font, LONG* weight);

// ---- Face lookup, shared with the text drawing code and tests.
// The installed family (UTF-8) a face name in the title encoding resolves to,
// empty when neither the alias table nor the installed families know it.
std::string GdiInstalledFamilyFor(const char* faceName);
// True when the installed face a face name resolves to has the Symbol
// encoding's byte codes (its 0x61 is alpha), as a symbol font of that
// encoding does.
bool GdiSymbolEncodedFamily(const char* faceName);
// The installed family a logical font is drawn with (after the fallbacks for
// an unknown or empty face name); empty when no font is installed at all.
std::string GdiRealizedFamily(const LOGFONTA& font);
// The file of the installed face a logical font is drawn with, and the face's
// index in it; empty when no font is installed at all.
std::string GdiRealizedFile(const LOGFONTA& font, int* index);
// Drops every cached face and realised font (GdiResetForTests calls it).
void GdiResetFontsForTests();
// How many installed faces were opened through the font engine since the
// last reset.
int GdiOpenedFacesForTests();
