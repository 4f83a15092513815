// The text-layout defaults and the layout context's drawing helpers.
#include "text/formats/TextDefaults.h"

#include <cstring>
#include <new>

#include "render/DeviceContext.h"
#include "render/FontMBCS.h"
#include "text/ExtMBCS.h"
#include "text/layout/TypesetContext.h"
#include "title/ResText.h"

TarvinDocINFO* g_pTextDefaults = nullptr;
TarvinDocINFO* g_pTextDefaults2 = nullptr;

namespace {

// The resource text is converted into a local buffer of kNameUnits, which bounds the name's
// length.
void NameFromRes(NameIdNODE& node, UINT id) {
  WCHAR name[kNameUnits];
  MultiByteToText(name, LoadResText(id), kNameUnits);
  node.SetName(name);
}

// One row of the preset table: kind, value, extra; a zero kind ends it.
struct PresetROW {
  DWORD kind;
  int value;
  int extra;
};
// The row's position also sets the format's id and its name resource (5120 + row), so inserting or
// reordering rows changes both.
const PresetROW kPresets[] = {{131, 0, 0x800000}, {131, 0x4000, 0x800000}, {0, 0, 0}};

}  // namespace

bool AddDefaultTextFormat(TextFormatLIST& list) {
  auto* f = static_cast<TextFORMAT*>(list.CreateNode());
  if (!f) return false;
  f->m_nId = 1;
  const WCHAR name[] = {'D', 'e', 'f', 'a', 'u', 'l', 't', 0};
  f->SetName(name);
  WCHAR codes[16];
  // Kind 8 takes its colour through a pointer passed as an integer; slot 0 is the value. The code
  // needs at most 13 units, so 16 are enough.
  const int n = MakeFormatCode(codes, 8, 0, reinterpret_cast<std::intptr_t>(&StandardColor(2)));
  f->SetCodes(codes, n);
  list.Append(f);
  return true;
}

bool AddPresetTextFormats(TextFormatLIST& list) {
  for (int i = 0; kPresets[i].kind; ++i) {
    auto* f = static_cast<TextFORMAT*>(list.CreateNode());
    if (!f) return false;
    f->m_nId = static_cast<DWORD>(i);
    NameFromRes(*f, 5120 + i);
    WCHAR codes[16];
    const int n = MakeFormatCode(codes, kPresets[i].kind, kPresets[i].value, kPresets[i].extra);
    // Appended before its codes are set, so on failure the list already holds the node, and it
    // stays there with a count of zero.
    list.Append(f);
    if (!f->SetCodes(codes, n)) {
      f->m_nCount = 0;
      return false;
    }
  }
  return true;
}

// Rebuilds the nine entries from scratch, so pointers obtained from GetColorSpec are invalid
// afterwards. m_pColors must be null or a new[] block on entry. If the allocation fails, the count
// is 0 and lookups find nothing.
void BuildColorTable(TarvinDocINFO& info) {
  delete[] info.m_pColors;
  info.m_pColors = new (std::nothrow) ColorENTRY[9];
  info.m_nColors = info.m_pColors ? 9 : 0;
  for (int i = 0; i < info.m_nColors; ++i) {
    ColorENTRY& e = info.m_pColors[i];
    WCHAR name[40];
    MultiByteToText(name, LoadResText(5392 + i), 40);
    TextToFontCode(e.Name, name, 16);
    if (i == 0) {
      e.Color = StandardColor(0);
      e.Id = 0;
    } else if (i == 1) {
      // Entry 1 has the same base colour as entry 0 and differs in its flags and id.
      e.Color = StandardColor(0);
      e.Color.Flags = 0x0220;
      e.Id = 1;
    } else {
      e.Color = StandardColor(i);
      // Entries 2 to 8 get ids 10 to 16, leaving 2 to 9 unused by this table.
      e.Id = static_cast<DWORD>(8 + i);
    }
  }
}

TarvinDocINFO::TarvinDocINFO() {
  std::strcpy(m_Description, "Orvex static usage docinfo");
  m_Grids[0] = {0, 0, 37042, 55563};
  m_Grids[1] = {0, 0, 55563, 37042};
  m_Grids[2] = {0, 0, 37042, 55563};
  m_Grids[3] = {0, 0, 55563, 37042};
  BuildColorTable(*this);
  for (int id = 0; id < 2; ++id) {
    auto* f = static_cast<ParaFORMAT*>(m_ParaFormats.CreateNode());
    if (!f) break;
    f->m_nId = static_cast<DWORD>(id);
    NameFromRes(*f, 1300 + id);
    m_ParaFormats.Append(f);
  }
  AddDefaultTextFormat(m_TextFormats);
  AddPresetTextFormats(m_PresetFormats);
}

TarvinDocINFO::~TarvinDocINFO() {
  delete[] m_pColors;
  delete[] m_pTitleFonts;
}

// An unknown id falls back to the first entry, so null is returned only for an empty table.
const ColorSPEC* GetColorSpec(const TarvinDocINFO& info, DWORD id) {
  if (info.m_nColors <= 0) return nullptr;
  for (int i = 0; i < info.m_nColors; ++i)
    if (info.m_pColors[i].Id == id) return &info.m_pColors[i].Color;
  return &info.m_pColors[0].Color;
}

// Unlike GetColorSpec there is no fallback: an unknown id leaves out empty. The caller's buffer
// must hold 80 bytes.
void GetColorName(const TarvinDocINFO& info, DWORD id, char* out) {
  out[0] = 0;
  for (int i = 0; i < info.m_nColors; ++i)
    if (info.m_pColors[i].Id == id) {
      WCHAR name[40];
      BYTE codes[17];
      std::memcpy(codes, info.m_pColors[i].Name, 16);
      // A stored name may fill all 16 bytes without a terminator, so the copy has one more byte
      // for the zero.
      codes[16] = 0;
      FontCodeToText(name, codes, 40);
      TextToMultiByte(out, name, 80);
      return;
    }
}

// Returns the first free id at or above start. Entries are in no assumed order, so each collision
// restarts the scan: with the ids 0, 1 and 10 to 16, start 0 gives 2 and start 10 gives 17.
DWORD NewColorId(const TarvinDocINFO& info, DWORD start) {
  DWORD id = start;
  for (bool collided = true; collided;) {
    collided = false;
    for (int i = 0; i < info.m_nColors; ++i)
      if (info.m_pColors[i].Id == id) {
        ++id;
        collided = true;
        break;
      }
  }
  return id;
}

// With flag bit 0 set, even page indexes, 0 included, swap the two side margins; GetRightMargin
// mirrors the same test, so both must change together.
int GetLeftMargin(const PageGEOMETRY& page, int pageIndex) {
  return ((page.Flags & 1) && pageIndex % 2 == 0) ? page.SecondMargin : page.LeftMargin;
}

int GetRightMargin(const PageGEOMETRY& page, int pageIndex) {
  return ((page.Flags & 1) && pageIndex % 2 == 0) ? page.LeftMargin : page.SecondMargin;
}

void DrawPageGuides(TypesetCONTEXT* c, DWORD colour) {
  if (!c || !c->Device || !c->Info) return;
  DeviceCONTEXT* d = c->Device;
  const PageGEOMETRY& g = c->Info->m_Page;
  // The right guide is measured back from the page width, with the same parity as the left one so
  // that the margins match.
  const int left = GetLeftMargin(g, c->PageParity), right = g.Width - GetRightMargin(g, c->PageParity);
  const int top = g.TopMargin, bottom = g.Height - g.BottomMargin;
  d->DrawLine(0, 0, g.Width, 0, 13, colour, 0);
  d->DrawLine(g.Width, 0, g.Width, g.Height, 13, colour, 0);
  d->DrawLine(g.Width, g.Height, 0, g.Height, 13, colour, 0);
  d->DrawLine(0, g.Height, 0, 0, 13, colour, 0);
  d->DrawLine(left, top, right, top, 13, colour, 0);
  d->DrawLine(right, top, right, bottom, 13, colour, 0);
  d->DrawLine(right, bottom, left, bottom, 13, colour, 0);
  d->DrawLine(left, bottom, left, top, 13, colour, 0);
  const int corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  for (const auto& k : corners) {
    d->DrawLine(k[0] - 7, k[1], k[0], k[1], 13, colour, 0);
    d->DrawLine(k[0], k[1] - 7, k[0], k[1], 13, colour, 0);
  }
}

void SetLogicalBox(TypesetCONTEXT* c) {
  // The box is widened by one pixel on each side before conversion. Without a device the result
  // stays in device coordinates.
  POINT p[2] = {{c->DeviceBox.left - 1, c->DeviceBox.top - 1}, {c->DeviceBox.right + 1, c->DeviceBox.bottom + 1}};
  if (c->Device) c->Device->DPtoLP(p, 2);
  c->LogicalBox = {p[0].x, p[0].y, p[1].x, p[1].y};
}

void BeginGreyMerge(TypesetCONTEXT* c) {
  c->GreyPending = 0;
  if (c->Device && c->Device->textHook) c->Device->textHook->BeginBatch();
}

// Paints the pending rectangle and clears the mark, so a second call does nothing. Without a
// device the rectangle is dropped.
void FlushGreyRect(TypesetCONTEXT* c) {
  if (!c->GreyPending) return;
  if (c->Device)
    c->Device->FillRect(c->GreyRect.left, c->GreyRect.top, c->GreyRect.right, c->GreyRect.bottom, 1, 0xC0C0C0, 0);
  c->GreyPending = 0;
}

// Holds one rectangle back and extends it while new ones continue it, so a row of neighbours
// becomes a single fill. Nothing is painted until a rectangle fails to join or the pending one is
// flushed.
int AddGreyRectXYWH(TypesetCONTEXT* c, int x, int y, int w, int h, int t) {
  const int x1 = x + w, y1 = y + h;
  RECT& g = c->GreyRect;
  if (c->GreyPending) {
    // Joins to the right if top and bottom agree and the gap is at most t: with a pending right
    // edge of 50 and t 2, a rectangle from 52 to 82 moves the edge to 82.
    if (g.top == y && g.bottom == y1 && g.right + t >= x && g.right < x1) {
      g.right = x1;
      return t;
    }
    if (g.left == x && g.right == x1 && g.bottom + t >= y && g.bottom < y1) {
      g.bottom = y1;
      return g.bottom;
    }
    FlushGreyRect(c);
  }
  g = {x, y, x1, y1};
  c->GreyPending = 1;
  return x;
}

// The vertical extension tests the gap to the new rectangle's top, as the
// x-y-w-h form does.
int AddGreyRect(TypesetCONTEXT* c, const RECT& r, int t) {
  return AddGreyRectXYWH(c, r.left, r.top, r.right - r.left, r.bottom - r.top, t);
}

void EndGreyMerge(TypesetCONTEXT* c) {
  // The last rectangle is still pending here and must be painted before the hook's batch is
  // closed.
  FlushGreyRect(c);
  if (c->Device && c->Device->textHook) c->Device->textHook->EndBatch();
}

void TextHookA() {}
void TextHookB() {}
void TextHookC() {}
void TextHookD() {}
void TextDeviceHook(DeviceCONTEXT*) {}
