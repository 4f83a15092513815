// The formula engine: the command language of formula fields (tokens,
// keywords, fonts), the measuring of a formula into boxes and the drawing of
// it onto a device. One formula is measured or drawn at a time: the engine's
// state (TechStateINFO) is process-wide and set up afresh by each field.
//
// A formula is a sequence of terms; a term has five positions read in order:
//   0 nucleus (a character, a group {...}, or a command with its arguments)
//   1 "note" / "halfnote"
//   2 any number of "right" with their delimiters
//   3 any number of "_" and "^" scripts
//   4 "over" with its denominator
// An atom is a term of position 0 alone.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/Types.h"
#include "render/TextState.h"

struct TypesetSTATUS;
struct TypesetCONTEXT;
struct TxtSTATUS;
struct DeviceCONTEXT;

// ---- tokens
// Token word: bits 0-15 the code (a character of 32 and above, or a command),
// bits 16-23 the subkind, bits 24-31 the position class 0-4.
enum : int {
  FT_SCRIPT = 1,      // "_" subkind 1 (below), "^" subkind 2 (above); class 3
  FT_GROUP = 2,       // "{"
  FT_END = 3,         // "}" or the end of the source
  FT_OVER = 4,        // class 4
  FT_FRAC = 5,
  FT_BIGOP = 6,
  FT_INTEGRAL = 7,
  FT_ROOT = 8,
  FT_MATRIX = 9,
  FT_FUNCTION = 10,
  FT_LEFT = 11,
  FT_RIGHT = 12,      // class 2
  FT_DECORATION = 13,
  FT_NOTE = 14,       // class 1
  FT_ROWBREAK = 15,
  FT_NONE = 16,
  FT_VALIGN = 17,
  FT_FONT = 18,
  FT_SPACE = 19,
  FT_SCALE = 20,
  FT_DIVISION = 21,
  FT_PHANTOM = 22,
  FT_SEPARATOR = 23,
  FT_STACKED = 24,
};

constexpr int TokenCode(DWORD word) { return static_cast<int>(word & 0xFFFF); }
constexpr int TokenSubkind(DWORD word) { return static_cast<int>((word >> 16) & 0xFF); }
constexpr int TokenClass(DWORD word) { return static_cast<int>(word >> 24); }

// One row of the keyword table.
struct TechKeyINFO {
  DWORD Token;
  const char* Name;
};
constexpr int kFormulaKeywordCount = 346;
// The table sorted by name in byte order (sorted once at start), ending with
// a row whose name is null.
const TechKeyINFO* FormulaKeywords();
void SortFormulaKeywords();

// ---- boxes
// The measure of a piece of formula. The first 20 bytes (em width, size,
// fonts, style bytes) are the metrics part of a glyph request.
struct TechBoxINFO {
  int w = 0;               // em width
  int s = 0;               // size (height of the em box)
  FontID f1 = 0;           // CJK font
  FontID f2 = 0;           // western font; -1: each character chooses its own
  BYTE style[4] = {0, 0, 0, 0};  // CJK variant, layout mode, orientation, flags
  int a = 0;               // reach above the top of the em box
  int d = 0;               // reach below its bottom
  int v = 0;               // advance
  BYTE first = 0;          // class of the first element (0: none)
  BYTE last = 0;           // class of the last element
  int H() const { return s + a + d; }
  void Clear() { a = d = v = 0, first = last = 0; }
};

// The layout of a matrix.
struct TechMatrixINFO {
  struct COLUMN {
    BYTE Align = 0;   // 0 centre, 255 left, 1 the letter r
    int Widest = 0;
    int Gap = 0;
  };
  struct ROW {
    int Ascent = 0, Descent = 0, Gap = 0, Cells = 0, Sum = 0;
  };
  int RowCount = 0;
  int ColumnCount = 0;
  std::vector<COLUMN> Columns;
  std::vector<ROW> Rows;
  // Room grows in blocks of 16 entries. Answer false past the engine's limit.
  bool GrowRows(int count);
  bool GrowColumns(int count, int gap, BYTE alignment);
};

// ---- the engine's state
struct TechStateINFO {
  const WCHAR* Cursor = nullptr;
  const WCHAR* End = nullptr;
  const WCHAR* KeyEnd = nullptr;
  DWORD Token = FT_END;
  const char* KeyName = nullptr;
  int KeyCount = kFormulaKeywordCount;
  TechBoxINFO Record;                  // font record of the field
  const TxtSTATUS* Char = nullptr;     // current character state
  DWORD Options = 0;
  int Depth = 0;                       // nesting of terms (bounded)
  bool CacheNext = false;              // the next measured term fills the cache
  TechBoxINFO Cached[5];
  int CachedLimits = 0;
  // Drawing state.
  DeviceCONTEXT* Device = nullptr;
  int Unit = 1;                        // device units per layout unit
  double Scale = 1.0;                  // transform scale for pen widths
  int TextW = -1, TextH = -1;
  FontID TextF1 = 0, TextF2 = 0;
  DWORD Colour = 0;
  int Y2 = 0, R = 0;
  bool MapVertical = false;            // each point is mapped onto the column
  bool OnTurnedLine = false;           // the device carries a vertical line's turn
};
TechStateINFO& TheFormulaState();

// Number of nested terms past which the rest of a formula is dropped.
constexpr int kMaxFormulaDepth = 48;

// Keeps the depth of nested terms within bounds: past the limit the rest of
// the source is dropped, the same way for measuring and drawing.
struct FormulaDEPTH {
  bool ok;
  FormulaDEPTH() {
    TechStateINFO& g = TheFormulaState();
    ok = ++g.Depth <= kMaxFormulaDepth;
    if (!ok) {
      g.Cursor = g.End;
      g.Token = FT_END;
    }
  }
  ~FormulaDEPTH() { --TheFormulaState().Depth; }
  FormulaDEPTH(const FormulaDEPTH&) = delete;
  FormulaDEPTH& operator=(const FormulaDEPTH&) = delete;
};
// Units of a field's source that are read at most.
constexpr int kMaxFormulaSource = 16384;

// ---- reading the source
void NextFormulaToken(int wantedClass);
bool NumberFollows();
double ReadNumber();
double ReadNumberToBrace();
void SkipToNumber();
// After the "{" of "scale": up to two numbers and the closing "}"; a missing
// number stays 1, a negative one becomes 0.
void ReadFormulaScales(double* sx, double* sy);
// The argument of "scale" at the cursor: the scaled em width and size of
// w and s; false (cursor unmoved) when no "{" follows.
bool ReadScaleArgument(int w, int s, int* sw, int* ss);

// ---- fonts
FontID FormulaFontForChar(DWORD code);
void ApplyFormulaFont(FontID* cjk, FontID* western);
FontID FindCJKFontByName(const WCHAR* name, int length);
FontID FindWesternFontByName(const WCHAR* name, int length);
// The default western italic font of the font table.
void SetFormulaItalicFont(FontID id);
// Looks a short font name (1 to 4 letters, case-blind) up in the name list
// of "cfont" (cjk true) or "efont"; 0 when absent.
FontID FormulaShortFontName(const WCHAR* name, int length, bool cjk);

// ---- measuring
// Sets the engine up for a field: the font record and character state of
// the status, the cursor at the field's source.
void StartFormulaField(const TypesetSTATUS& status, const WCHAR* field, const WCHAR* textEnd);
WCHAR FormulaBigOperatorGlyph(int subkind);
// The width of a radical sign over a radicand of this total height.
int RadicalSignWidth(int height, int w, int s);
// Limits mode and lower-script pull-in after an integral sign of width W.
void IntegralLimits(int subkind, int W, int* lambda, int* pull);
WCHAR FormulaIntegralGlyph(int subkind);
int MeasureFormulaField(const TypesetSTATUS& status, const WCHAR* field, const WCHAR* textEnd, int* ascent,
                        int* descent);
void MeasureFormulaText(TechBoxINFO& box);
void MeasureFormula(TechBoxINFO& box, int positions, int ink);
void AppendFormulaBox(TechBoxINFO& box, const TechBoxINFO& piece);
int FormulaClassSpacing(int w, int left, int right);
int FormulaCharWidth(DWORD code, const TechBoxINFO& box, int widthOverride);
int IntegralExtent(TechBoxINFO& scratch);
int AlignFraction(int subkind);
void MeasureMatrix(TechBoxINFO& box, TechBoxINFO& scratch);
void ScanMatrix(TechMatrixINFO& info, TechBoxINFO& scratch, BYTE defaultAlign);
// Steps over a matrix's column list up to the brace of its cells; false when
// the source ends first.
bool SkipToMatrixCells();
// The ink insets (1/256 of the size) of a character in ink mode.
void FormulaInkInsets(DWORD code, int* top, int* bottom);

// ---- drawing
int DrawFormulaField(TypesetCONTEXT* context, const TypesetSTATUS& status, int x, int y, int r, const WCHAR* field,
                     const WCHAR* textEnd);
int DrawFormula(int x, int y, int w, int s, FontID f1, FontID f2, int positions, int* classByte);
void DrawFormulaGlyph(int x, int y, DWORD code, int gw, int gh, FontID f1, FontID f2);
void DrawRadical(int x, int top, int w, int t, int V, int v);
void DrawTurned(int x, int y, int gw, int gh, FontID f1, FontID f2, DWORD code);
void DrawFormulaDot(int cx, int cy, int rx, int ry);
void DrawMatrix(TechBoxINFO& scratch, int x, int y, int w, int s, FontID f1, FontID f2);
int DrawFormulaText(int x, int y, int w, int s, FontID f1, FontID f2);
// The stretch words (1/128 beyond the natural extent) that a glyph of this
// box gets; 0 when it is not stretched.
void FormulaStretchWords(DWORD code, int gw, int gh, int* horizontal, int* vertical);

// ---- formula fields
// A formula to be written as a field {20, 7200, kind, three packed numbers,
// 22, text, 21}.
struct TechObjINFO {
  WORD Kind = 32;         // the field's placement word
  int Extent1 = 0;
  WCHAR* Text = nullptr;  // owned, 0-terminated
  int Extent2 = 0;
  int Extent3 = 0;
  TechObjINFO() = default;
  TechObjINFO(const TechObjINFO&) = delete;
  TechObjINFO& operator=(const TechObjINFO&) = delete;
  ~TechObjINFO();
  // Takes a copy of n units (n < 0: up to the terminator).
  bool SetText(const WCHAR* text, int n);
};
// Writes the field at dest (room for the text length + 11 units); answers
// its length in units.
int MakeFormulaField(WCHAR* dest, const TechObjINFO& info);
