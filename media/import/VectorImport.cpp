/*
 * Draws vector picture files through import filter modules and measures them for the picture
 * cache. Each run makes one filter resident, opens the file and lets the filter's Open answer
 * decide: 0 leaves the filter open to be drawn or measured and then closed, and
 * kFilterDrawAsRaster sends the drawing functions to the raster importer instead. While it draws,
 * a filter calls back through the kServices table, whose functions act on the shared g_device,
 * current point and pen. g_device is set just around the drawing, so the services find no device
 * during Open. The end of the code holds a small data cache for filters and a way to play a
 * metafile held in memory.
 */
#include "media/import/VectorImport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "media/import/ImageReader.h"
#include "media/import/NativeFilter.h"
#include "media/import/PreviewReader.h"
#include "media/import/RasterImport.h"
#include "media/metafile/WmfFile.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/FileApi.h"
#include "render/DeviceContext.h"
#include "render/DisplaySetup.h"
#include "render/ImageDraw.h"
#include "render/ModuleLoader.h"
#include "render/ScanConverter.h"
#include "text/MbString.h"
#include "title/PathRoutines.h"

namespace {

// Positive, unlike the other errors here: GetFilterPictureInfo tests for answers above
// kFilterDrawAsRaster and so returns this one before it reads the resident filter.
constexpr int kNoFilterModule = 1;
constexpr int kNoMemory = -3;
constexpr int kNotOpened = -1;
constexpr int kLeftMultiply = 2;
constexpr int kFilterNoUnits = -21;  // as a reader's damaged file

// The filter modules by kind - 0x10000; the table ends with a null entry.
const char* const kFilterNames[] = {"EPS.LDR", "DXF.LDR", "HPGL2.LDR", "ADIPLOT.LDR", nullptr};

// The one filter record in use. It belongs to the module registry and is never freed here; it
// stays set after Close, so its fields can still be read once a run has ended.
ImportFILTER* g_resident = nullptr;
int g_residentKind = -1;
int g_loadCount = 0;

// The services' state: the device a filter draws on, the current point and
// the pen.
DeviceCONTEXT* g_device = nullptr;
// Kept even when there is no device, and not reset between runs, so a filter has to move before
// its first line.
POINT g_point{0, 0};
// Already in device units and with the colour mapped: the line and curve services pass both on as
// they are.
std::int32_t g_penWidth = 1;
std::uint32_t g_penColour = 0;
// What the raster block services keep between their calls.
RECT g_rasterSource{};
int g_rasterType = 0;
std::uint8_t* g_rasterBuffer = nullptr;

ImageREADER* Settings() { return PreviewREADER::Instance(); }
// Widths are scaled to device units at the resolution setting; a window
// device counts in pixels, so there its own resolution stands in (at the
// setting's start value of 254000 a hairline would be hundreds of pixels
// wide).
std::int32_t Resolution() {
  // Depends on g_device, so widths worked out before the device is set follow the resolution
  // setting instead.
  if (g_device && (g_device->flags & kDevFlagWindows) && g_device->dpiX > 0) return g_device->dpiX;
  return Settings()->Resolution;
}
// The colour hook is optional; without one, colours pass unchanged.
std::uint32_t MapColour(std::uint32_t colour) {
  return Settings()->ColorMap ? Settings()->ColorMap(colour) : colour;
}

// A width in the filter's units as device units: width x resolution / units
// per inch in 64 bits, at least 1 when the width is not 0.
std::int32_t ScaleWidth(std::int32_t width) {
  // With 1000 units per inch at 96 dots, a width of 50 gives 4800 / 1000 = 4, and a width of 5
  // gives 0, which is raised to 1. A filter without units gets its width back unscaled.
  const std::int64_t units = g_resident && g_resident->UnitsPerInch > 0 ? g_resident->UnitsPerInch : 0;
  if (units == 0 || width == 0) return width;
  const std::int64_t v = static_cast<std::int64_t>(width) * Resolution() / units;
  if (v == 0) return width > 0 ? 1 : -1;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The start pen is a 300th of an inch, rounded and at least one unit wide: 600 dots give 749 / 300
// = 2, and 96 dots give 0, raised to 1. Call it again whenever g_device changes, because
// Resolution depends on the device.
void ResetPen() {
  g_penWidth = std::max((Resolution() + 149) / 300, 1);
  g_penColour = MapColour(0);
}

const std::int32_t kSolid[1] = {0};

// ---- the services -------------------------------------------------------------

void SvcPreviewName(char* buffer, const char* name) {
  // The buffer must hold MAX_PATH bytes whatever the name's length, since its last byte is always
  // written. A longer name is cut there.
  if (!buffer) return;
  const std::string s = MakePreviewName(name);
  std::memcpy(buffer, s.c_str(), std::min<std::size_t>(s.size() + 1, MAX_PATH));
  buffer[MAX_PATH - 1] = 0;
}

// Builds the same layout as FileDosTime, date word high and time word low. A handle whose time
// can't be read counts as 0, so two such handles compare as equal.
DWORD HandleTime(int handle) {
  std::uint16_t stamp[2] = {0, 0};
  if (FilterFileTable()->getftime(handle, stamp) != 0) return 0;
  return static_cast<DWORD>(stamp[1]) << 16 | stamp[0];
}

int SvcCompareTimes(int a, int b) { return CompareFileTimes(HandleTime(a), HandleTime(b)); }

int SvcGetTransform(WorldXFORM* out) { return g_device && out ? g_device->GetWorldTransform(out) : 0; }
void SvcModifyTransform(const WorldXFORM* xf, int mode) {
  if (g_device && xf) g_device->ModifyWorldTransform(*xf, mode);
}
void SvcSetTransform(const WorldXFORM* xf) {
  if (g_device && xf) g_device->SetWorldTransform(*xf);
}
int SvcPushClip(const POINT* points, const std::uint8_t* kinds, std::int32_t count, std::int32_t closed,
                const FixedXFORM* xf) {
  return g_device ? g_device->PushClipPath(points, kinds, count, closed, xf) : 0;
}
void SvcPopClip() {
  if (g_device) g_device->PopClipPath();
}
int SvcPushFilter(PointFilterFn filter, void* value) { return g_device ? g_device->PushPointFilter(filter, value) : 0; }
void SvcPopFilter() {
  if (g_device) g_device->PopPointFilter();
}

// Scales and maps once, here; doing it again in SvcLineTo or SvcCurveTo would apply both twice.
void SvcSetPen(std::int32_t width, std::uint32_t colour) {
  g_penWidth = ScaleWidth(width);
  g_penColour = MapColour(colour);
}

void SvcMoveTo(std::int32_t x, std::int32_t y) { g_point = POINT{x, y}; }

// The point moves on even when nothing is drawn, so that the next segment starts in the right
// place.
void SvcLineTo(std::int32_t x, std::int32_t y) {
  if (g_device) g_device->DrawWideLine(g_point.x, g_point.y, x, y, g_penWidth, kSolid, 0x1100, kRopCopy, g_penColour);
  g_point = POINT{x, y};
}

// The current point serves as the start of the cubic, followed by its two control points and its
// end, which becomes the new current point.
void SvcCurveTo(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3, std::int32_t y3) {
  const POINT points[4] = {g_point, {x1, y1}, {x2, y2}, {x3, y3}};
  const std::uint8_t kinds[4] = {kPtStart, kPtCubic, kPtCubic, kPtCubic};
  if (g_device) g_device->StrokePolyline(points, kinds, 4, g_penWidth, 0x1100, kRopCopy, g_penColour, 0);
  g_point = POINT{x3, y3};
}

// This and the shape services below take width and colour with each call, scale and map them on
// the way, and leave the current pen and point alone.
void SvcStrokePoints(const POINT* points, const std::uint8_t* kinds, std::int32_t count, std::int32_t width,
                     std::uint32_t style, int op, std::uint32_t colour, int closed) {
  if (g_device)
    g_device->StrokePolylineAt(points, kinds, count, nullptr, ScaleWidth(width), style, op, MapColour(colour), closed);
}

void SvcFillPoints(const POINT* points, const std::uint8_t* kinds, std::int32_t count, int op, std::uint32_t colour,
                   int nonzero) {
  if (g_device) g_device->FillPolygonAt(points, kinds, count, nullptr, op, MapColour(colour), nonzero ? 1 : 0);
}

void SvcWideLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t width,
                 const std::int32_t* dashes, std::uint32_t style, int op, std::uint32_t colour) {
  if (g_device) g_device->DrawWideLine(x1, y1, x2, y2, ScaleWidth(width), dashes, style, op, MapColour(colour));
}

void SvcRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t unused,
             std::int32_t penWidth, std::uint32_t penStyle, int penOp, std::uint32_t penColour, int fill, int fillOp,
             std::uint32_t fillColour) {
  if (g_device)
    g_device->DrawRect(x1, y1, x2, y2, unused, ScaleWidth(penWidth), penStyle, penOp, MapColour(penColour), fill,
                       fillOp, MapColour(fillColour));
}

void SvcSteppedPath(const POINT* points, const std::uint8_t* kinds, std::int32_t count, std::int32_t dx,
                    std::int32_t dy, int op, std::uint32_t nearColour, std::uint32_t farColour, int closed,
                    const FixedXFORM* xf) {
  if (g_device)
    g_device->DrawPath(points, kinds, count, dx, dy, op, MapColour(nearColour), MapColour(farColour), closed, xf);
}

void SvcArc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, const FixedXFORM* xf,
            std::int32_t startAngle, std::int32_t endAngle, std::int32_t penWidth, const std::int32_t* dashes,
            std::uint32_t style, int penOp, std::uint32_t penColour, int fill, int fillOp, std::uint32_t fillColour) {
  if (g_device)
    g_device->DrawArc(x1, y1, x2, y2, xf, startAngle, endAngle, ScaleWidth(penWidth), dashes, style, penOp,
                      MapColour(penColour), fill, fillOp, MapColour(fillColour));
}

void SvcTextStart(std::int32_t size, std::int32_t height, std::uint32_t colour) {
  if (!g_device) return;
  g_device->ResetTextState(size, height);
  g_device->SetTextColors(MapColour(colour), 0xFFFFFF, 0, 0xFFFFFF);
}

void SvcTextFonts(FontID font, FontID western) {
  if (!g_device) return;
  g_device->SetTextFonts(font, western);
  g_device->curveFlattenWord = 0;
}

// Just the low 16 bits of the code reach the device.
void SvcCharacter(std::int32_t x, std::int32_t y, std::uint32_t code) {
  if (g_device) g_device->DrawChar(x, y, code & 0xFFFF);
}

void SvcNothing() {}

// Starts a banded image: the filter then fills the buffer described in out, calls SvcRasterRows
// for each band and ends with SvcEndRaster. An answer of 0 means that no image was begun.
int SvcBeginRaster(RECT destination, RECT* source, std::int32_t pixelType, std::uint8_t* palette, void* out) {
  if (!g_device || !source || !palette) return 0;
  int outputKind = 0;
  g_rasterType = PrepareRasterPalette(pixelType, &outputKind, palette);
  if (g_rasterType < 0) return 0;
  std::uint32_t colours[256];
  // Copied only after PrepareRasterPalette, which may rewrite the palette. The filter's palette
  // must therefore hold all 256 entries of four bytes.
  std::memcpy(colours, palette, sizeof colours);
  const int result = g_device->BeginMappedImage(&destination, source, nullptr, g_rasterType, colours, out);
  // Saved after the device has had the rectangle, because the rows are later cut to the source the
  // device kept, not to the one the filter asked for.
  g_rasterSource = *source;
  g_rasterBuffer = out ? static_cast<ImageBandREQUEST*>(out)->buffer : nullptr;
  return result;
}

void SvcRasterRows(const RECT* band, std::int32_t rows, std::int32_t stride) {
  if (!g_device) return;
  // Bands need cutting and converting here only when PrepareRasterPalette chose a conversion;
  // otherwise the rows go to the device as the filter wrote them.
  if (band && RasterBandConversionNeeded()) {
    rows = ClipRasterBandRows(g_rasterBuffer, stride, *band, rows, g_rasterSource, kPixelBgr);
    // Nothing of this band shows, so the device isn't called for it.
    if (rows <= 0) return;
  }
  g_device->MappedImageRows(rows, stride);
}

void SvcEndRaster() {
  if (g_device) g_device->EndMappedImage();
}

// Builds one matrix from filter units to device pixels: the world transform, then window to
// viewport, then the device origin. m[0], m[2] and m[4] make x; m[1], m[3] and m[5] make y.
std::int32_t SvcTransformedOp(std::intptr_t a, std::intptr_t b) {
  if (!g_device) return 0;
  WorldXFORM w;
  g_device->GetWorldTransform(&w);
  double m[6] = {w.m11, w.m12, w.m21, w.m22, w.dx, w.dy};
  // A zero window extent would divide by zero, so the mapping step is then left out.
  if (g_device->mappingActive && g_device->windowExtX != 0 && g_device->windowExtY != 0) {
    const double kx = static_cast<double>(g_device->viewportExtX) / g_device->windowExtX;
    const double ky = static_cast<double>(g_device->viewportExtY) / g_device->windowExtY;
    m[0] *= kx;
    m[2] *= kx;
    // The offset has already been through the world transform, so the window origin comes off
    // before scaling. With window origin 100, window extent 1000 and viewport extent 500, an
    // offset of 300 becomes (300 - 100) * 0.5 = 100, plus the viewport origin.
    m[4] = (m[4] - g_device->windowOrgX) * kx + g_device->viewportOrgX;
    m[1] *= ky;
    m[3] *= ky;
    m[5] = (m[5] - g_device->windowOrgY) * ky + g_device->viewportOrgY;
  }
  // Added last and unscaled, since the origin is in device pixels.
  m[4] += g_device->originX;
  m[5] += g_device->originY;
  return g_device->ReservedOp23(m, a, b);
}

std::int32_t SvcReservedTwo(std::intptr_t a, std::intptr_t b) { return g_device ? g_device->ReservedOp22(a, b) : 0; }
std::int32_t SvcReservedOne(std::intptr_t a) { return g_device ? g_device->ReservedOp24(a) : 0; }

// Filled by position: the order must match the fields of FilterSERVICES exactly, and SvcNothing
// holds a slot whose call has no effect.
const FilterSERVICES kServices = {
    SvcPreviewName, SvcCompareTimes, SvcGetTransform, SvcModifyTransform, SvcSetTransform, SvcPushClip,
    SvcPopClip,     SvcPushFilter,   SvcPopFilter,    SvcSetPen,          SvcMoveTo,       SvcLineTo,
    SvcCurveTo,     SvcStrokePoints, SvcFillPoints,   SvcWideLine,        SvcRect,         SvcSteppedPath,
    SvcArc,         SvcTextStart,    SvcTextFonts,    SvcCharacter,       SvcNothing,      SvcBeginRaster,
    SvcRasterRows,  SvcEndRaster,    SvcTransformedOp, SvcReservedTwo,    SvcReservedOne,
};

// The last part of a path: after its last backslash.
const char* LastPart(const char* path) {
  // A path without a backslash comes back whole, and one that ends in a backslash gives an empty
  // string. Forward slashes don't count as separators.
  const char* last = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\') last = p + 1;
  return last;
}

// The Open mode for a run with or without a device.
int OpenMode(const DeviceCONTEXT* device) {
  if (!device) return kFilterModeInfo;
  // The high word carries the plate plus one, so plate 0 still differs from no plate at all: plate
  // 2 gives 0x30001.
  if (GetImportMode2() && (device->flags & kDevFlagNoPalette)) return 1 | (GetImportPlate() + 1) << 16;
  return kFilterModeDraw;
}

// The extent of the filter's box; a negative height keeps its sign. The
// box's corners are mapped onto the rectangle's corner pixels, so that the
// lines along a drawing's edges stay inside the rectangle however fine the
// filter's units are. A box without extent counts as one unit.
double BoxWidth(const ImportFILTER* f) {
  // Converted before subtracting, so corners far apart can't overflow an integer.
  const double d = static_cast<double>(f->X2) - f->X1;
  return d == 0 ? 1 : d;
}
double BoxHeight(const ImportFILTER* f) {
  const double d = static_cast<double>(f->Y2) - f->Y1;
  return d == 0 ? 1 : d;
}
// The distance between a rectangle's first and last pixel, at least 1.
double Span(LONG first, LONG last) { return std::max(1.0, static_cast<double>(last) - first); }

// The raster picture behind a -44 answer: reader 0 over the same file.
int DrawAsRaster(DeviceCONTEXT* device, const char* path, const RECT* rect, const FixedXFORM* xf) {
  int kind = kTiffKind;
  // Flag 1 allows the search directory but rules out a newer preview file, so the picture itself
  // is read and kind stays kTiffKind.
  ReaderFILE file = OpenPictureFile(path, &kind, 1);
  if (file == kNoFile) return kNotOpened;
  int result = OpenImageReader(kTiffKind, file, 0);
  if (result == 0) result = DrawRasterScaled(device, rect, file, xf);
  // Needed on failure too: a failed OpenImageReader closes the reader, while the file stays with
  // this function.
  ClosePictureFile(file);
  return result;
}

// The data cache of the filters.
struct FilterDATA {
  // Time, length and name together identify the source file; size is the number of data bytes the
  // filter asked for.
  DWORD time = 0;
  DWORD length = 0;
  DWORD size = 0;
  std::string name;
  std::vector<std::uint8_t> data;
};
// LookupFilterData hands out pointers into these data blocks. Growing the list moves the entries
// but not the blocks they own, so the pointers hold until FreeFilterData.
std::vector<FilterDATA> g_cache;
// Entries are never replaced: once the list is full, new files get no cache block until it is
// freed.
constexpr std::size_t kCacheEntries = 256;

}  // namespace

const char* ImportFilterName(int kind) {
  return kind >= kEpsFilterKind && kind <= kLastFilterKind ? kFilterNames[kind - kEpsFilterKind] : nullptr;
}

// Makes the filter for kind resident. Asking for the resident kind again costs nothing, and an
// unknown kind leaves the resident filter in place.
int LoadImportFilter(int kind) {
  if (kind == g_residentKind && g_resident) return 0;
  if (kind < kEpsFilterKind || kind > kLastFilterKind) return kNoFilterModule;
  // Forgotten before the search, so a failed load leaves no filter resident rather than the one of
  // another kind.
  g_resident = nullptr;
  g_residentKind = -1;
  // Has to come before FindNativeModule, which looks the record up among the registered modules.
  RegisterNativeFilters();
  const char* path = DriverPath(ImportFilterName(kind));
  auto* record = static_cast<ImportFILTER*>(const_cast<void*>(FindNativeModule(kVectorFilterModuleKind, path)));
  if (!record) {
    char message[320];
    std::snprintf(message, sizeof message, "Unable to open file %s!", path ? path : ImportFilterName(kind));
    SetLoaderError(kLoaderErrorOpen, message);
    return kNoFilterModule;
  }
  // The record is shared and written to, hence the cast above. All its tables must be in place
  // before Open is called, as the filter reaches files, memory and drawing only through them.
  record->Palette = ImportPaletteBuffer();
  record->Strings = FilterStringTable();
  record->Files = FilterFileTable();
  record->Memory = FilterMemoryTable();
  record->Math = FilterMathTable();
  record->Services = &kServices;
  g_resident = record;
  g_residentKind = kind;
  ++g_loadCount;
  return 0;
}

// On 0 the filter is left open and the caller must close it. After any other answer it is closed
// already, or was never opened, and must not be closed again.
int RunImportFilter(DeviceCONTEXT* device, int kind, const char* path, std::FILE* stream, int reserved) {
  const int loaded = LoadImportFilter(kind);
  if (loaded != 0) return loaded;
  ImportFILTER* f = g_resident;
  f->FileName = path;
  f->Stream = stream;
  f->Handle = stream ? fileno(stream) : -1;
  f->Zero = 0;
  int answer = f->Open(f, reserved, OpenMode(device));
  // Pen widths are scaled by the filter's units per inch: a filter that
  // names none cannot be drawn.
  if (answer == 0 && f->UnitsPerInch <= 0) answer = kFilterNoUnits;
  // Also closes after kFilterDrawAsRaster and after an Open that succeeded but named no units.
  if (answer != 0) f->Close(f);
  ResetPen();
  return answer;
}

// Tries the path itself, then its last part in the search directory. The caller owns the stream
// and must close it.
std::FILE* OpenImportFile(std::string* path) {
  if (!path || path->empty()) return nullptr;
  std::FILE* f = qz::OpenHostFile(path->c_str(), "r");
  const char* dir = GetImportSearchDir();
  if (!f && dir) {
    // Joined without a separator, so the directory has to end in a backslash: "D:\ART\" and
    // "C:\PICS\A.EPS" give "D:\ART\A.EPS".
    std::string other = std::string(dir) + LastPart(path->c_str());
    f = qz::OpenHostFile(other.c_str(), "r");
    // The caller's path follows the file that was really opened, so that the filter or the raster
    // reader later opens the same one.
    if (f) *path = other;
  }
  return f;
}

int DrawImportedPicture(DeviceCONTEXT* device, const RECT* rect, int kind, const char* path, const FixedXFORM* xf) {
  if (!path || !rect) return kNotOpened;
  std::string opened = path;
  std::FILE* stream = OpenImportFile(&opened);
  if (!stream) return kNotOpened;
  int answer = RunImportFilter(device, kind, opened.c_str(), stream, 0);
  if (answer == kFilterDrawAsRaster) {
    // The rectangle names its last pixel, where a raster picture's names the
    // edge beyond it: the raster covers the same pixels as the filter would.
    const auto beyond = [](LONG from, LONG to) {
      // Steps one pixel away from the near edge: 10 to 19 becomes 10 to 20, and the mirrored 19 to
      // 10 becomes 19 to 9. The sum is made in 64 bits, so an edge at the limit is clamped instead
      // of wrapping.
      return static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{to} + (to >= from ? 1 : -1), INT32_MIN, INT32_MAX));
    };
    const RECT edges{rect->left, rect->top, beyond(rect->left, rect->right), beyond(rect->top, rect->bottom)};
    answer = DrawAsRaster(device, opened.c_str(), &edges, xf);
  } else if (answer == 0) {
    ImportFILTER* f = g_resident;
    // A box 1000 units wide on pixels 100 to 199 gives 99 / 1000 = 0.099, which takes x 0 to 100
    // and x 1000 to 199.
    const double sx = Span(rect->left, rect->right) / BoxWidth(f);
    const double sy = Span(rect->top, rect->bottom) / BoxHeight(f);
    WorldXFORM map;
    if (!xf) {
      map.m11 = static_cast<float>(sx);
      map.m22 = static_cast<float>(sy);
      map.dx = static_cast<float>(rect->left - f->X1 * sx);
      // Y1 lands on the top edge whichever way the y axis runs. For a box from 1000 down to 0 over
      // rows 0 to 99, sy is -0.099 and dy is 99, so y 1000 goes to row 0 and y 0 to row 99.
      map.dy = static_cast<float>(rect->top - f->Y1 * sy);
    } else {
      // The transform's factors are fixed point with 24 fraction bits, so this is 1.0.
      constexpr double kOne = 16777216.0;
      map.m11 = static_cast<float>(sx * xf->m[0] / kOne);
      // m[1] and m[2] change places because WorldXFORM keeps the x input's share of y in m12. Each
      // scale goes with its input axis: sx with both x factors, sy with both y factors.
      map.m12 = static_cast<float>(sx * xf->m[2] / kOne);
      map.m21 = static_cast<float>(sy * xf->m[1] / kOne);
      map.m22 = static_cast<float>(sy * xf->m[3] / kOne);
      // (x1, y1) lands where the transform takes the rectangle's top left.
      POINT corner{rect->left, rect->top};
      TransformPointsFixed(&corner, xf->m, xf->srcX, xf->srcY, xf->dstX, xf->dstY, 1);
      // Solved backwards from the corner: the offset is what remains once the scaled and turned
      // (X1, Y1) is taken from it.
      map.dx = static_cast<float>(corner.x - (f->X1 * static_cast<double>(map.m11) + f->Y1 * static_cast<double>(map.m21)));
      map.dy = static_cast<float>(corner.y - (f->X1 * static_cast<double>(map.m12) + f->Y1 * static_cast<double>(map.m22)));
    }
    WorldXFORM saved;
    // Multiplied on the left, so the filter's box is mapped onto the rectangle first and the
    // device's own transform applies after that.
    device->SaveAndModifyTransform(map, kLeftMultiply, &saved);
    g_device = device;
    // RunImportFilter set the pen while there was no device; only now can a window's own
    // resolution count.
    ResetPen();
    answer = f->Draw(f);
    f->Close(f);
    // Puts back the saved matrix outright, which also undoes any transform the filter left behind
    // through the services.
    device->SetWorldTransform(saved);
    g_device = nullptr;
  }
  // Closed only after the filter, whose record still holds the stream.
  std::fclose(stream);
  return answer;
}

namespace {

// Carries the filter through the untyped user pointer of DrawImageRows.
struct TileRUN {
  ImportFILTER* filter;
};

// One tile: a fresh pen, and the filter's box turned upright when its y
// axis points up (the tiling maps the box's top onto the cell's top).
void DrawTile(DeviceCONTEXT* dc, const RECT*, void* user) {
  // The filter was opened once for the whole fill, so its Draw must be able to run once for each
  // tile.
  ImportFILTER* f = static_cast<TileRUN*>(user)->filter;
  ResetPen();
  if (f->Y2 < f->Y1) {
    WorldXFORM flip;
    flip.m22 = -1;
    // Mirrors the box within its own extent, y becoming Y1 + Y2 - y: for a box from 1000 to 0, y
    // 1000 goes to 0 and y 200 to 800.
    flip.dy = static_cast<float>(static_cast<double>(f->Y1) + f->Y2);
    WorldXFORM saved;
    dc->SaveAndModifyTransform(flip, kLeftMultiply, &saved);
    f->Draw(f);
    dc->SetWorldTransform(saved);
  } else {
    f->Draw(f);
  }
}

}  // namespace

int DrawImportedPictureFill(DeviceCONTEXT* device, const RECT* box, int ox, int oy, int w, int h, int rowOffset,
                            int colOffset, int kind, const char* path) {
  if (!path || !box || !device) return kNotOpened;
  std::string opened = path;
  std::FILE* stream = OpenImportFile(&opened);
  if (!stream) return kNotOpened;
  int answer = RunImportFilter(device, kind, opened.c_str(), stream, 0);
  if (answer == kFilterDrawAsRaster) {
    // The picture is its raster preview: the fill is drawn when the preview is.
    int raster = kTiffKind;
    ReaderFILE file = OpenPictureFile(opened.c_str(), &raster, 1);
    answer = kNotOpened;
    if (file != kNoFile) {
      answer = OpenImageReader(kTiffKind, file, 0);
      if (answer == 0) answer = DrawRasterFill(device, box, ox, oy, w, h, rowOffset, colOffset, file);
      ClosePictureFile(file);
    }
  } else if (answer == 0) {
    ImportFILTER* f = g_resident;
    const TilePLACEMENT place = MakeTilePlacement(box, ox, oy, w, h, rowOffset, colOffset);
    // The tiling gets the box with its y values in rising order; DrawTile makes up for the swap by
    // flipping a box that points up.
    const RECT filterBox{f->X1, std::min(f->Y1, f->Y2), f->X2, std::max(f->Y1, f->Y2)};
    // Must be set before DrawImageRows, whose DrawTile calls draw through the services.
    g_device = device;
    TileRUN run{f};
    device->DrawImageRows(&place.dest, &filterBox, DrawTile, &run);
    f->Close(f);
    g_device = nullptr;
  }
  std::fclose(stream);
  return answer;
}

// Replaces the import settings and leaves them changed. Plate 0 and the screen's resolution then
// apply, and without a search directory the file has to open by the path given.
int DrawImportedPictureFitted(DeviceCONTEXT* device, const RECT* rect, int kind, const char* path) {
  if (!path || !rect || !device) return kNotOpened;
  ResetImportOptions();
  HDC screen = CreateCompatibleDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) DeleteDC(screen);
  SetImportOptions(0, dpi > 0 ? dpi : 96, nullptr, 1, 0);
  std::string opened = path;
  std::FILE* stream = OpenImportFile(&opened);
  if (!stream) return kNotOpened;
  const int answer = RunImportFilter(device, kind, opened.c_str(), stream, 0);
  if (answer == kFilterDrawAsRaster) {
    // DrawPictureFitted opens the file again by its path, so this stream is done with.
    std::fclose(stream);
    return DrawPictureFitted(device, rect, kTiffKind, opened.c_str());
  }
  if (answer == 0) {
    ImportFILTER* f = g_resident;
    // The proportions need a height without its sign; the mapping further down uses the signed one
    // to keep the picture upright.
    const double bw = BoxWidth(f), bh = std::abs(BoxHeight(f));
    // The rectangle includes its last pixel, so 0 to 299 is 300 wide.
    const double W = static_cast<double>(rect->right) - rect->left + 1;
    const double H = static_cast<double>(rect->bottom) - rect->top + 1;
    RECT fit = *rect;
    // Compares the two proportions without dividing. A box of 100 by 200 in 300 by 300 gives 30000
    // < 60000, so the height decides: the width is 100 * 300 / 200 = 150, centred from 75 to 224.
    if (bw * H < bh * W) {
      const double fw = bw * H / bh;
      fit.left = static_cast<LONG>(rect->left + (W - fw) / 2);
      fit.right = static_cast<LONG>(fit.left + fw - 1);
    } else {
      const double fh = bh * W / bw;
      fit.top = static_cast<LONG>(rect->top + (H - fh) / 2);
      fit.bottom = static_cast<LONG>(fit.top + fh - 1);
    }
    POINT corners[2] = {{fit.left, fit.top}, {fit.right, fit.bottom}};
    // The fill hook is given device pixels. The mapping may turn an axis round, which is why the
    // corners are sorted in the call.
    device->LPtoDP(corners, 2);
    if (device->DeviceINFO::FillRect)
      device->DeviceINFO::FillRect(device, std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                                   std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y),
                                   kRopCopy, 0xFFFFFF);
    const double sx = Span(fit.left, fit.right) / bw;
    const double sy = Span(fit.top, fit.bottom) / BoxHeight(f);
    WorldXFORM map;
    map.m11 = static_cast<float>(sx);
    map.m22 = static_cast<float>(sy);
    map.dx = static_cast<float>(fit.left - f->X1 * sx);
    map.dy = static_cast<float>(fit.top - f->Y1 * sy);
    WorldXFORM saved;
    device->GetWorldTransform(&saved);
    // The map is multiplied onto the world matrix, so a device in state 0 first gets a fresh one.
    // The matrix to put back was read before this.
    if (device->transformState == 0) {
      device->world = WorldXFORM{};
      device->transformState = 1;
    }
    device->ModifyWorldTransform(map, kLeftMultiply);
    g_device = device;
    ResetPen();
    f->Draw(f);
    f->Close(f);
    g_device = nullptr;
    device->SetWorldTransform(saved);
  }
  std::fclose(stream);
  return answer;
}

namespace {

// The pixels a side of the filter's box spans on the screen: its length in
// the filter's units at the screen's resolution, plus the pixel its far edge
// lies on. A filter that names no units per inch counts in pixels.
std::int32_t NaturalPixels(std::int32_t a, std::int32_t b, std::int32_t unitsPerInch, std::int32_t dpi) {
  const double span = std::fabs(static_cast<double>(b) - a);
  // A span of 2000 units at 1000 to the inch and 96 dots gives 192 pixels, and the far edge makes
  // it 193.
  const double pixels = unitsPerInch > 0 && dpi > 0 ? span * dpi / unitsPerInch : span;
  return static_cast<std::int32_t>(std::min<double>(std::llround(pixels) + 1.0, INT32_MAX));
}

}  // namespace

// Runs the filter without a device, which selects the info mode, and closes it again. The stream
// stays open for the caller, and the length and time fields of info aren't touched.
int GetFilterPictureInfo(PictureINFO* info, std::FILE* stream, const char* path, int kind) {
  const int answer = RunImportFilter(nullptr, kind, path, stream, 0);
  // kFilterDrawAsRaster and answers below it still count as described: the box is read from the
  // closed filter's record and the result is 0. Anything above it other than 0 is returned as an
  // error.
  if (answer != 0 && answer > kFilterDrawAsRaster) return answer;
  ImportFILTER* f = g_resident;
  if (info) {
    // The box is in the filter's own units: the picture's natural size is
    // what it measures on the screen.
    const DisplayGLOBALS& screen = TheDisplay();
    info->type = kFirstFilterKind;
    info->width = NaturalPixels(f->X1, f->X2, f->UnitsPerInch, screen.dpiX);
    info->height = NaturalPixels(f->Y1, f->Y2, f->UnitsPerInch, screen.dpiY);
    info->x = f->Extra1;
    info->y = f->Extra2;
  }
  // For other answers RunImportFilter has closed the filter already.
  if (answer == 0) f->Close(f);
  return 0;
}

// Meant to be called by a filter from within its Draw, since g_device is null at other times. It
// does nothing on a device that isn't a window or has no handle, or when the data is empty or
// larger than kMaxVectorFile.
void PlayFilterMetafile(const std::uint8_t* data, std::size_t size, const RECT& box) {
  DeviceCONTEXT* dc = g_device;
  if (!dc || !data || size == 0 || size > kMaxVectorFile || !(dc->flags & kDevFlagWindows) || !dc->handle) return;
  // The box's corners as device pixels.
  WorldXFORM w;
  dc->GetWorldTransform(&w);
  POINT c[2];
  const double xs[2] = {static_cast<double>(box.left), static_cast<double>(box.right)};
  const double ys[2] = {static_cast<double>(box.top), static_cast<double>(box.bottom)};
  // The world transform is worked in by hand, through both its factors for each axis, before
  // LPtoDP turns the results into device points.
  for (int i = 0; i < 2; ++i)
    c[i] = POINT{ClampCoord(xs[i] * w.m11 + ys[i] * w.m21 + w.dx), ClampCoord(xs[i] * w.m12 + ys[i] * w.m22 + w.dy)};
  dc->LPtoDP(c, 2);
  // The box's far corner lands on the last pixel of the picture's
  // rectangle: the metafile's rectangle ends a pixel beyond it.
  const RECT target{std::min(c[0].x, c[1].x), std::min(c[0].y, c[1].y), std::max(c[0].x, c[1].x) + 1,
                    std::max(c[0].y, c[1].y) + 1};
  // The metafile player reads a file by its path: the preview is handed
  // over as a file that lives in memory only, so nothing is written.
  const int fd = memfd_create("preview.wmf", MFD_CLOEXEC);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < size) {
    // A write may take only part of the data, so it goes on from where the last one stopped. After
    // an error done stays short of size and nothing is played.
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done == size) {
    char path[64];
    // Opening this path gives the player its own file position at the start, although fd stands at
    // the end after the writes. fd must stay open until then, as it keeps the memory file alive.
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    CWmfFile player;
    if (player.Load(path)) player.Play(static_cast<HDC>(dc->handle), &target, FALSE);
  }
  close(fd);
}

ImportFILTER* CurrentImportFilter() { return g_resident; }
int ResidentFilterKind() { return g_residentKind; }
int FilterLoadCount() { return g_loadCount; }
std::int32_t FilterPenWidth() { return g_penWidth; }
std::uint32_t FilterPenColour() { return g_penColour; }
const FilterSERVICES* FilterServices() { return &kServices; }

// Only for use between runs: the resident filter is forgotten without being closed, and pointers
// from LookupFilterData become invalid.
void ResetVectorImport() {
  g_resident = nullptr;
  g_residentKind = -1;
  g_loadCount = 0;
  g_device = nullptr;
  g_point = POINT{0, 0};
  g_penWidth = 1;
  g_penColour = 0;
  FreeFilterData();
}

// Finds or makes the data block for a file, matching its name without regard to case. A new block
// is all zeros, and nothing tells the caller whether the block was there before, so a filter has
// to mark its own data as filled.
void* LookupFilterData(const char* name, DWORD dosTime, DWORD length, DWORD dataSize) {
  if (!name) return nullptr;
  for (FilterDATA& e : g_cache)
    if (e.time == dosTime && e.length == length && MbStrICmp(e.name.c_str(), name) == 0)
      return e.size == dataSize ? e.data.data() : nullptr;
  // A full list or a request above 64 MB gets null, so filters must be able to work without a
  // block.
  if (g_cache.size() >= kCacheEntries || dataSize > (64u << 20)) return nullptr;
  FilterDATA e;
  e.time = dosTime;
  e.length = length;
  e.size = dataSize;
  e.name = name;
  // At least one byte, so that a request for 0 bytes still gets a pointer that isn't null.
  e.data.assign(std::max<DWORD>(dataSize, 1), 0);
  g_cache.push_back(std::move(e));
  return g_cache.back().data.data();
}

// Swapping with an empty vector gives the memory back; clear would keep the list's own storage.
void FreeFilterData() { std::vector<FilterDATA>().swap(g_cache); }
