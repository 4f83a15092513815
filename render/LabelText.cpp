/*
 * Draws and measures one line of label text by cutting it into runs and walking them from left to
 * right. Drawing and measuring share WalkRuns, which sends plain runs to the window's HDC and
 * escapes to the bitmap fonts. A device that is no WinDC, or a selector other than the label
 * font's, sends the whole string to the bitmap fonts instead. The bound services and the label
 * font selector are process-wide and read at each call, so changing them between measuring and
 * drawing can make the two disagree.
 */
#include "render/LabelText.h"

#include <string>

#include "platform/gdi/Gdi.h"
#include "render/BitmapFont.h"
#include "render/DisplaySetup.h"
#include "render/FontMBCS.h"
#include "render/WinDC.h"

namespace {

LabelTextSERVICES g_services;
DWORD g_labelFontSelector = 0;

constexpr DWORD kGrey = 0x808080;
constexpr DWORD kWhite = 0xFFFFFF;

// A three-byte escape of the title encoding: lead 0xFF, or 0x80 with a first
// digit of 33..127; the two digits are base 222 from 33.
bool IsEscapeAt(const char* p) {
  // Callers ask this at a character, not at the terminator, so p[1] is the terminator at worst.
  // After 0xFF the digits are not checked here; 0x80 without a digit after it is an ordinary
  // single byte.
  auto b0 = static_cast<BYTE>(p[0]);
  auto b1 = static_cast<BYTE>(p[1]);
  return b0 == 0xFF || (b0 == 0x80 && b1 >= 33 && b1 <= 127);
}

// Bytes of the character at p, never past the terminator.
int CharLength(const char* p) {
  auto b0 = static_cast<BYTE>(p[0]);
  // 0x81 to 0xFE count as two bytes. The loop below shortens a character cut off by the end of the
  // text: 0xFF, 0x21 and the terminator give 2, not 3.
  int len = b0 < 0x81 && !IsEscapeAt(p) ? 1 : (IsEscapeAt(p) ? 3 : 2);
  for (int i = 1; i < len; ++i)
    if (p[i] == 0) return i;
  return len;
}

const char* BuiltinScanNativeRun(const char* p) {
  while (*p && *p != '\t' && *p != '\n' && !IsEscapeAt(p)) p += CharLength(p);
  return p;
}

const char* BuiltinSkipBuiltinRun(const char* p) {
  while (*p && IsEscapeAt(p)) p += CharLength(p);
  return p;
}

// The escapes (and ASCII) of a run as FontMBCS; other characters of the code
// page need the text engine's tables and become U+3000.
std::string EscapesToFontCode(const char* text) {
  std::string out;
  for (const char* p = text; *p;) {
    int n = CharLength(p);
    DWORD unit;
    if (static_cast<BYTE>(*p) < 0x80) {
      unit = static_cast<BYTE>(*p);
    } else if (n == 3 && IsEscapeAt(p)) {
      // The bytes 0x80 0x22 0x23 give 1 * 222 + 2 = 224. With lead 0xFF the highest digits give
      // 49506 + 20480 = 69986, past 16 bits, which the mask wraps to 4450.
      unit = (static_cast<DWORD>(static_cast<BYTE>(p[1])) - 33) * 222 + (static_cast<BYTE>(p[2]) - 33);
      if (static_cast<BYTE>(*p) == 0xFF) unit += 0x5000;
      unit &= 0xFFFF;
    } else {
      unit = 0x3000;
    }
    DWORD code = unit < 0x80 ? unit : CharToFontCode(unit);
    // The code goes out high byte first with leading zero bytes left off, so ASCII stays one byte.
    if (code >= 0x10000) out.push_back(static_cast<char>(code >> 16));
    if (code >= 0x100) out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code));
    p += n;
  }
  return out;
}

const char* ScanNativeRun(const char* p) {
  return g_services.ScanNativeRun ? g_services.ScanNativeRun(p) : BuiltinScanNativeRun(p);
}

const char* SkipBuiltinRun(const char* p) {
  return g_services.SkipBuiltinRun ? g_services.SkipBuiltinRun(p) : BuiltinSkipBuiltinRun(p);
}

void DrawMultiByte(DeviceCONTEXT* dc, int x, int y, const int* tabs, DWORD colour, DWORD flags, DWORD selector,
                   const char* text) {
  // A bound service gets the title text as it stands; the bitmap fonts need it turned into font
  // codes first.
  if (g_services.DrawMultiByteString) {
    g_services.DrawMultiByteString(dc, x, y, tabs, colour, flags, selector, text);
    return;
  }
  std::string codes = EscapesToFontCode(text);
  DrawBitmapText(dc, x, y, reinterpret_cast<const BYTE*>(codes.c_str()), selector, flags, colour, tabs);
}

int MultiByteWidth(const char* text, DWORD selector, const int* tabs) {
  if (g_services.MultiByteStringWidth) return g_services.MultiByteStringWidth(text, selector, tabs);
  std::string codes = EscapesToFontCode(text);
  return MeasureBitmapText(reinterpret_cast<const BYTE*>(codes.c_str()), selector, tabs);
}

// The user-interface font of a selector; a selector without a font of its own
// takes the one start-up made for its size class, else the stock one.
HFONT UIFont(DWORD selector) {
  const DisplayGLOBALS& d = TheDisplay();
  // The low four bits pick the slot, so selectors 16 apart share a font.
  HFONT font = d.uiFonts[selector & 15];
  if (font == nullptr) font = d.uiFonts[4 + GetUIFontSizeClass()];
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int RunWidth(HDC hdc, const char* run, int length) {
  SIZE size{0, 0};
  MeasureTextExtent(hdc, run, length, &size, RunningOnWin32s());
  return size.cx;
}

// Walks the runs of a label from x, drawing them when draw is set; answers
// the x after the last run. The text is never written to: special runs are
// copied out to be handed on as strings of their own.
int WalkRuns(WinDC* dc, int x, int y, const char* text, DWORD selector, DWORD flags, DWORD colour, const int* tabs,
             bool draw) {
  HDC hdc = dc->Dc();
  const int step = TheDisplay().uiFontHeight;
  for (const char* p = text; *p;) {
    if (*p == '\t') {
      x = NextTabStop(x, step, tabs);
      ++p;
      continue;
    }
    // A line feed takes no width and leaves y alone: the runs after it continue on the same line.
    if (*p == '\n') {
      ++p;
      continue;
    }
    const char* end = ScanNativeRun(p);
    if (end > p) {
      int length = static_cast<int>(end - p);
      if (draw) {
        // TextOutA draws on the HDC directly, so the context's origin is added here; DrawMultiByte
        // below is handed the context with the plain x and y.
        int px = x + dc->originX, py = y + dc->originY;
        if (colour == kLabelDisabled) {
          // White goes first and grey over it, one pixel up and to the left; the other order would
          // let the white cover the grey.
          dc->SetTextColour(kWhite);
          TextOutA(hdc, px, py, p, length);
          dc->SetTextColour(kGrey);
          TextOutA(hdc, px - 1, py - 1, p, length);
        } else {
          TextOutA(hdc, px, py, p, length);
        }
      }
      x += RunWidth(hdc, p, length);
      p = end;
      continue;
    }
    end = SkipBuiltinRun(p);
    // When neither scanner moves, one character is taken as a special run. CharLength is at least
    // 1 here, so the walk cannot stall.
    if (end <= p) end = p + CharLength(p);
    std::string run(p, end);
    if (draw) {
      // x and y are already aligned for the whole label; with the alignment bits left in, each
      // special run would be shifted again by its own size.
      DrawMultiByte(dc, x, y, tabs, colour, flags & ~(kLabelHAlignMask | kLabelVAlignMask), selector, run.c_str());
    }
    x += MultiByteWidth(run.c_str(), selector, tabs);
    p = end;
  }
  return x;
}

}  // namespace

void SetLabelTextServices(const LabelTextSERVICES* services) {
  // The table is copied, so the caller's may go away afterwards.
  g_services = services ? *services : LabelTextSERVICES{};
}

DWORD LabelFontSelector() { return g_labelFontSelector; }
void SetLabelFontSelector(DWORD selector) { g_labelFontSelector = selector; }

int MeasureLabelText(DeviceCONTEXT* dc, const char* text, DWORD selector, const int* tabs) {
  if (text == nullptr || *text == 0) return 0;
  auto* win = dynamic_cast<WinDC*>(dc);
  if (selector != g_labelFontSelector || win == nullptr || win->Dc() == nullptr)
    return MultiByteWidth(text, selector, tabs);
  // The font is selected just for the walk and the previous one put back, so DrawLabelText may
  // call this before it selects its own.
  HGDIOBJ old = SelectObject(win->Dc(), UIFont(selector));
  int width = WalkRuns(win, 0, 0, text, selector, 0, 0, tabs, false);
  SelectObject(win->Dc(), old);
  return width;
}

void DrawLabelText(DeviceCONTEXT* dc, int x, int y, const char* text, DWORD selector, DWORD flags, DWORD colour,
                   const int* tabs) {
  if (dc == nullptr || text == nullptr || *text == 0) return;
  auto* win = dynamic_cast<WinDC*>(dc);
  // The Windows font serves plain copying to a real HDC; any other raster operation, or drawing as
  // an image, takes the bitmap path, where the alignment flags are passed on untouched.
  bool windowsPath = selector == g_labelFontSelector && (flags & kLabelRopMask) == kRopCopy &&
                     !(flags & kLabelAsImage) && win != nullptr && win->Dc() != nullptr;
  if (!windowsPath) {
    DrawMultiByte(dc, x, y, tabs, colour, flags, selector, text);
    return;
  }
  HDC hdc = win->Dc();
  const int height = TheDisplay().uiFontHeight;
  DWORD v = flags & kLabelVAlignMask;
  // The runs are drawn from their top left corner, so alignment becomes an offset: with a height
  // of 16, the middle moves y up by 8 and the next case by 16.
  if (v == kLabelVMiddle) {
    y -= height / 2;
  } else if (v == 0x200000) {
    y -= height;
  }
  DWORD h = flags & kLabelHAlignMask;
  if (h != 0) {
    int width = MeasureLabelText(dc, text, selector, tabs);
    x -= h == kLabelHCentre ? width / 2 : width;
  }
  HGDIOBJ old = SelectObject(hdc, UIFont(selector));
  int oldMode = SetBkMode(hdc, TRANSPARENT);
  // For a disabled label WalkRuns sets white and grey itself around each plain run.
  if (colour != kLabelDisabled) {
    win->SetTextColour(colour);
  } else if (win->planes <= 1) {
    win->SetTextColour(kGrey);
  }
  WalkRuns(win, x, y, text, selector, flags, colour, tabs, true);
  SetBkMode(hdc, oldMode);
  SelectObject(hdc, old);
}

void ResetLabelText() {
  g_services = LabelTextSERVICES{};
  g_labelFontSelector = 0;
}
