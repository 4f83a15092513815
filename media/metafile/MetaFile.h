// The metafile players' common base: the memory view of the file and the
// mapping of the picture's own coordinates onto a target rectangle, which
// the players apply to every coordinate themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/metafile/MetaBits.h"
#include "platform/afx/CodePage.h"
#include "platform/afx/Object.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win32/Types.h"

// A picture's own mapping, as its window and viewport records set it up
// in the way a device context keeps them: x then y, origins 0 and extents 1
// until the records set them. Apply takes a value of the picture's own
// coordinates to its device units.
struct OwnMAPPING {
  double windowOrg[2] = {0, 0}, windowExt[2] = {1, 1};
  double viewportOrg[2] = {0, 0}, viewportExt[2] = {1, 1};
  double Apply(int axis, double v) const {
    return (v - windowOrg[axis]) * viewportExt[axis] / windowExt[axis] + viewportOrg[axis];
  }
  // The isotropic mode: the viewport extent of the axis whose unit would be
  // the larger is shrunk so that a unit is as large on both axes (its sign
  // kept, whole device units, never 0).
  void MakeIsotropic();
  // A mode of fixed units: so many units an inch, onto the device's pixels
  // an inch (x, y), y counting up the page.
  void SetFixedUnits(int unitsPerInch, const double pixelsPerInch[2]);
  // The scaling records: each axis of the extent (x, y) times its numerator
  // over its denominator (ratio: x numerator, x denominator, y numerator, y
  // denominator), in whole units cut toward 0 as the records' extents are.
  // A denominator of 0, or an axis that would become 0 or leave the 32-bit
  // range, leaves the extent as it is (false).
  static bool ScaleExtent(double extent[2], const LONG ratio[4]);
};

// Logical units an inch in each mode of fixed units (MM_LOMETRIC to
// MM_TWIPS); 0 in the others.
int FixedUnitsPerInch(int mode);

class CMetaFile : public CObject {
 public:
  CMetaFile() = default;
  ~CMetaFile() override = default;
  CMetaFile(const CMetaFile&) = delete;
  CMetaFile& operator=(const CMetaFile&) = delete;

  virtual void GetBounds(RECT* bounds);
  virtual BOOL Load(const char* path);
  virtual void Play(HDC dc, const RECT* target, BOOL black);
  virtual BOOL MapFile(const char* path);
  virtual void UnmapFile();

  // The mapping over arrays in place. Products are taken in 64 bits and the
  // results held to the 32-bit range; a denominator of 0 maps every value
  // onto the destination origin (and every length to 0). While the mapping
  // is left to the DC (m_bMappedByDc), values pass unchanged.
  void MapX(LONG* values, int count) const;
  void MapY(LONG* values, int count) const;
  void ScaleWidth(LONG* values, int count) const;
  void ScaleHeight(LONG* values, int count) const;
  void MapPoints(POINT* points, int count) const;
  void MapRects(RECT* rects, int count) const;

  LONG MapX(LONG v) const { MapX(&v, 1); return v; }
  LONG MapY(LONG v) const { MapY(&v, 1); return v; }
  LONG ScaleWidth(LONG v) const { ScaleWidth(&v, 1); return v; }
  LONG ScaleHeight(LONG v) const { ScaleHeight(&v, 1); return v; }

  // Destination from the target rectangle, source from the bounds.
  void SetMapping(const RECT& target, const RECT& bounds);

  // What the mapping makes of a logical length across (x) and down (y),
  // both above 0; false while the DC maps (it sizes lengths itself) or the
  // mapping has no extent. Along an axis the picture has no extent on
  // (m_bFlat), the box's side there stretches nothing it draws: lengths
  // take the other axis's scale.
  bool LengthScale(double* x, double* y) const;
  // Spacing advances of text from x on along a baseline at the escapement
  // (tenths of a degree), mapped as the positions they lead to are (each
  // advance the distance between two mapped positions): across, each
  // advance takes the x scale; along a turned baseline, the length of the
  // advance's vector mapped by both scales.
  void MapAdvances(LONG x, INT* advances, int count, LONG escapement = 0) const;

 protected:
  const std::uint8_t* m_pView = nullptr;
  std::size_t m_nViewSize = 0;
  LONG m_nDestX = 0, m_nDestY = 0;
  LONG m_nSrcX = 0, m_nSrcY = 0;
  LONG m_nNumX = 1, m_nNumY = 1;
  LONG m_nDenX = 1, m_nDenY = 1;
  // The mapping is part of the DC's world transform (a picture's own world
  // transform comes before it): coordinates go to the DC as the records
  // hold them.
  bool m_bMappedByDc = false;
  // The picture has no extent across ([0]) or down ([1]): a lone line's
  // frame, whose side there counts as one unit.
  bool m_bFlat[2] = {false, false};

  // Sets the mapping from the picture's own: a value goes through its
  // window and viewport (own), then from its frame (left, top, right,
  // bottom in the picture's device units) onto the target. A frame or
  // mapping without extent on an axis lands everything on the target's
  // corner there.
  void FitOwnMapping(const OwnMAPPING& own, const double frame[4], const RECT& target);

  // Maps the whole file read-only into m_pView / m_nViewSize.
  bool MapWholeFile(const char* path);
  void UnmapWholeFile();
};

// A picture's logical font at the scale (x across, y down; a turned font's
// height takes the scale across its baseline, its width the one along): the height
// keeps its sign (a cell or a character height) and does not fall to 0
// from a size that was not; a width is a length across. A width of 0 is
// the face's own: it stays 0 where both scales are alike, and becomes the
// face's average width at the sized height in the ratio of the scales
// where they differ, so that such a font keeps its face's shape however
// the picture is stretched. A turned baseline and character turn as the
// scales turn a vector.
LOGFONTA SizedFont(const LOGFONTA& logical, double x, double y);
// A geometric pen's logical width at the scale: times the square root of
// the scale's area, as a DC widens it, never 0.
LONG SizedPenWidth(LONG width, double x, double y);
// Makers of a picture's pen (none for a cosmetic one, of width 0) and font
// at the sizes a mapping gives.
MetaMAKER PenMaker(const LOGPEN& logical);
MetaMAKER FontMaker(const LOGFONTA& logical);

// The code page a picture's 8-bit text is in: that of the charset of the
// font the picture selected (`font`; null while the DC's own font is
// selected, which takes the process's code page). Each one-byte charset reads
// in its own page (ANSI as 1252, Mac as Mac Roman), OEM in the process's OEM
// page; the face named Symbol, and an installed face of its encoding, in
// that encoding whatever the charset; another installed symbol
// font byte for byte (CP_SYMBOL), one not installed as placeholders
// (kCpUnshownSymbols); the Japanese, Korean and traditional Chinese
// charsets in their own double-byte pages; DEFAULT_CHARSET and the simplified
// Chinese one take the process's code page, a charset of none of these 1252. Every 8-bit string a picture
// measures or draws is read through this and MetaCodePageText.
UINT MetaCharsetCodePage(const LOGFONTA* font);
// The code MetaCharsetCodePage gives a symbol font (other than the Symbol
// face) whose face is not installed: no installed face has its glyphs, so
// each of its characters shows as a placeholder, the replacement character,
// its spaces as spaces, 8-bit and 16-bit text alike.
constexpr UINT kCpUnshownSymbols = 0x10000 + CP_SYMBOL;
// 16-bit text of a symbol font whose face is not installed as it shows.
std::vector<WCHAR> MetaUnshownSymbols(const WCHAR* units, std::size_t count);
// MetaCharsetCodePage of the font selected into the DC.
UINT MetaTextCodePage(HDC dc, const MetaObjectTable& table);
// The escapement (tenths of a degree) of the font selected into the DC.
LONG MetaTextEscapement(HDC dc);
// 8-bit text in a code page as 16-bit characters, one a byte for a one-byte
// code page (bytes it leaves undefined keep their value).
std::vector<WCHAR> MetaCodePageText(const std::uint8_t* text, std::size_t count, UINT codePage);
// The advances (one a byte) of 8-bit text in a code page as those of the
// `characters` 16-bit characters MetaCodePageText makes of it: a two-byte
// character of a double-byte page takes both its bytes' steps. Empty
// without advances.
std::vector<INT> MetaCodePageAdvances(const std::uint8_t* text, std::size_t count, UINT codePage,
                                      const INT* advances, std::size_t characters);
// The extent of 8-bit text in a code page in the DC's font, as drawn.
BOOL MetaTextExtent(HDC dc, UINT codePage, const std::uint8_t* text, std::size_t count, SIZE* extent);
// A picture's 8-bit text drawn in the code page MetaTextCodePage names,
// with ExtTextOutA's options, clipping rectangle and advances (one a byte).
void MetaTextOut(HDC dc, const MetaObjectTable& table, int x, int y, UINT options, const RECT* clip,
                 const std::uint8_t* text, std::size_t count, const INT* advances);

// The text justification a picture set: the extra length (logical units)
// shared out among so many break characters.
struct MetaJUSTIFICATION {
  int extra = 0;
  int count = 0;
};

// While a record draws: the pen and font the picture selected, and the
// character spacing and justification it set, sized by the picture's
// mapping, as a DC sizes them under its own; their logical forms are put
// back after. The pen and font need a maker in the picture's object table;
// the justification is the one the picture last set (none: left as it is);
// nothing changes while the DC maps.
class MetaSizedDrawing {
 public:
  MetaSizedDrawing(const CMetaFile& player, HDC dc, MetaObjectTable& table,
                   const MetaJUSTIFICATION* justification = nullptr);
  ~MetaSizedDrawing();
  MetaSizedDrawing(const MetaSizedDrawing&) = delete;
  MetaSizedDrawing& operator=(const MetaSizedDrawing&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_pen = nullptr, m_font = nullptr;  // the logical ones, while copies are selected
  bool m_spaced = false;
  int m_extra = 0;
  const MetaJUSTIFICATION* m_justified = nullptr;  // the logical one, while a sized one is set
};

// The pen, brush, palette, font and bitmap selected into a DC, in that order.
void SaveDcObjects(HDC dc, HGDIOBJ objects[5]);
void RestoreDcObjects(HDC dc, const HGDIOBJ objects[5]);

// What the players change in a DC while they play, saved before and put
// back after: mapping mode (MM_ANISOTROPIC while playing), colours,
// background mode, stretch mode, extents and origins, the five selected
// objects and the text alignment. Everything else a picture's records
// change in the DC (clip and meta regions, world transform, raster
// operation, fill mode, spacing, pen position and the rest of the DC's
// state) is put back too: the whole state is saved with SaveDC while the
// picture plays, and the picture's own SAVEDC and RESTOREDC records cannot
// reach below that level.
class MetaDcState {
 public:
  explicit MetaDcState(HDC dc);
  ~MetaDcState();
  MetaDcState(const MetaDcState&) = delete;
  MetaDcState& operator=(const MetaDcState&) = delete;

  // A picture's SAVEDC and RESTOREDC records. A level (absolute, or relative
  // when negative) at or below the player's own save is refused.
  void PictureSave();
  void PictureRestore(int level);
  // The picture's saves now standing.
  int PictureDepth() const { return m_depth; }

 private:
  HDC m_dc;
  int m_level = 0;  // the player's own save
  int m_depth = 0;  // the picture's saves above it
  int m_mapMode, m_bkMode, m_stretchMode;
  COLORREF m_bkColour, m_textColour;
  POINT m_viewportOrg{}, m_windowOrg{};
  SIZE m_viewportExt{1, 1}, m_windowExt{1, 1};
  HGDIOBJ m_objects[5];
  UINT m_textAlign;
};

// The size of a metafile picture as (0, 0, width, height): kind 51 is an
// enhanced metafile, every other kind a Windows metafile. 0 when the file
// cannot be loaded.
BOOL GetMetafileSize(const char* path, int kind, RECT* size);
