// Bounded reading of metafile bytes shared by the two players: little-endian
// fields, packed device-independent bitmaps checked against the bytes that
// hold them, and a table of the objects a picture creates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/gdi/GdiTypes.h"

inline std::uint16_t ReadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t ReadS16(const std::uint8_t* p) { return static_cast<std::int16_t>(ReadU16(p)); }
inline std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t ReadS32(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadU32(p)); }

// A packed bitmap (header, colour table, bits) copied into aligned memory
// once its header, colours and bits were found to lie within the bytes given.
struct PackedDIB {
  std::vector<std::uint8_t> bytes;  // header and colours, then the bits
  std::size_t bitsOffset = 0;
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
  const BITMAPINFOHEADER* Header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data()); }
  const void* Bits() const { return bytes.data() + bitsOffset; }
};

// The colour table size in bytes of a header (usage 0 RGB quads, 1 16-bit
// palette indexes); -1 for a header no bitmap can have.
long DibColourBytes(const BITMAPINFOHEADER& header, unsigned usage);

// Reads a bitmap whose header starts at info (infoSize bytes available) and
// whose bits start at bits (bitsSize bytes available; null: right after the
// colour table within info). False when any part lies outside.
bool ReadPackedDIB(const std::uint8_t* info, std::size_t infoSize, const std::uint8_t* bits,
                   std::size_t bitsSize, unsigned usage, PackedDIB* out);

// What paints, one rule for a picture and for its mask (the same picture
// played in black): a brush paints unless it is hollow, a pen unless its
// style is the null one. The mask is drawn with a black counterpart of each
// brush and pen that paints and with a hollow one where the picture's
// paints nothing, so that the mask covers exactly what the picture draws.
bool MetaBrushPaints(UINT style);
bool MetaPenPaints(UINT style);
// The mask's brush for a picture's brush: a hollow brush stays hollow, a
// hatch keeps its lines in black (its gaps are painted or not as the
// background mode says, as the picture's are), every other brush is solid
// black.
LOGBRUSH MetaMaskBrush(const LOGBRUSH& brush);
// A brush record's brush as drawn: only solid, hollow and hatched brushes
// can be described by value (any other style is drawn solid); in black the
// mask's brush for it.
LOGBRUSH ValueBrush(const LOGBRUSH& recorded, bool black);
// The mask's counterpart of stock object `index` (a brush or a pen by the
// same rule; other objects as they are); null for no stock object.
HGDIOBJ MetaMaskStockObject(int index);
// The mask's drawing mode for a picture's: a mode whose result ignores
// what lies under it (black, white, the pen or its inverse) paints all it
// covers, so the mask copies its black pen there; the others, the one that
// leaves everything alone among them, are played in the mask as they are.
int MetaMaskRop2(int mode);
// Blackens the box a block transfer covers, whichever way its width and
// height run (a mirrored bitmap covers the same box as an upright one).
void MetaFillMaskBox(HDC dc, LONG x, LONG y, LONG w, LONG h);
// The box of a block transfer that copies its source unstretched, made to
// run right and down from its corner nearest the origin: a mapping that
// turns the picture over moves such a bitmap to the corner where it lands,
// without mirroring it.
void MetaUprightBox(LONG* x, LONG* y, LONG* w, LONG* h);
// The mask of a pattern block transfer: its box blackened, but for an
// operation that draws with the brush while the brush selected paints
// nothing.
void MetaMaskPatBlt(HDC dc, LONG x, LONG y, LONG w, LONG h, DWORD rop);

// The mask's raster operation for a block transfer from a bitmap: one that
// reads the source copies it, the source being the record's bitmap blackened
// (MetaBlackenSource), so that the mask covers exactly the pixels the
// picture's transfer reaches (none whose source lies beyond the bitmap); 0
// for one that ignores the source, whose mask is a pattern transfer's
// (MetaMaskPatBlt).
DWORD MetaMaskBlitRop(DWORD rop);
// Paints the whole of the bitmap selected into a memory DC black (the DC
// without a transform of its own yet).
void MetaBlackenSource(HDC memory);
// The mask's bitmap for a picture's: its size and row order, every pixel
// black, its colours given as RGB values (DIB_RGB_COLORS whatever the
// picture's usage). Drawn through the same transfer as the picture's bitmap,
// it covers exactly the pixels that transfer reaches.
PackedDIB MetaBlackDib(const PackedDIB& dib);
// The starting state of a pass: the mask's background colour is black, the
// counterpart of whichever colour the picture starts with, as SETBKCOLOR's
// is, so that an opaque background (hatch gaps, text boxes, dash gaps) in
// the starting colour is covered by the mask as by the picture.
void MetaStartPass(HDC dc, bool black);

// Makes a pen or font of a picture again with its logical lengths scaled,
// x across and y down (both above 0); null when it cannot.
using MetaMAKER = std::function<HGDIOBJ(double x, double y)>;

// The objects created while a picture plays into a DC, deleted when it
// ends. A pen or font whose size is a logical length comes with its maker,
// which makes it again at the size a mapping gives (Sized); one the picture
// deletes while the DC has it selected is kept, with its maker, until the
// DC has let it go.
class MetaObjectTable {
 public:
  MetaObjectTable(std::size_t count, HDC dc) : m_objects(count, nullptr), m_dc(dc) {}
  ~MetaObjectTable();
  MetaObjectTable(const MetaObjectTable&) = delete;
  MetaObjectTable& operator=(const MetaObjectTable&) = delete;

  std::size_t Size() const { return m_objects.size(); }
  // The entry's object, null when empty or out of range.
  HGDIOBJ Get(std::size_t index) const { return index < m_objects.size() ? m_objects[index] : nullptr; }
  // Puts the object into the entry (out of range: it is deleted at once).
  void Set(std::size_t index, HGDIOBJ object, MetaMAKER maker = {});
  // Puts the object into the first empty entry; deleted at once when none is free.
  void AddGdiHandle(HGDIOBJ object, MetaMAKER maker = {});
  // Deletes and clears the entry when it holds an object.
  void Delete(std::size_t index);
  // The object made again by its maker at the scale (x, y); null when it has
  // none. The copy is the table's: it stays until a copy of another object
  // of its kind or at another scale is asked for, or the table goes, and
  // must not be selected then.
  HGDIOBJ Sized(HGDIOBJ object, double x, double y);
  // Whether the object is one the picture made (or a sized copy of one).
  bool Made(HGDIOBJ object) const;

 private:
  struct SIZED {
    HGDIOBJ source = nullptr, copy = nullptr;
    double x = 0, y = 0;
  };
  void Keep(HGDIOBJ object, MetaMAKER maker);
  void Destroy(HGDIOBJ object);
  // Whether the DC has the object selected as its pen or font.
  bool Selected(HGDIOBJ object) const;
  // Deletes the kept objects the DC no longer has selected.
  void Sweep();
  std::vector<HGDIOBJ> m_objects;
  HDC m_dc;
  std::vector<HGDIOBJ> m_kept;  // deleted by the picture while selected
  std::map<HGDIOBJ, MetaMAKER> m_makers;
  SIZED m_sized[2];  // the last copy of a pen, of a font
};
