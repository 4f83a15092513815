/*
 * Draws picture files on a device and reports their size and type. An entry point opens the file
 * with OpenPictureFile, chooses and opens a reader with OpenImageReader, and leaves that reader in
 * g_current, where the drawing functions pick it up. Bands of rows then flow from the reader
 * through clipping and conversion to the device. Settings, palette, chosen reader and row
 * conversion are process-wide, so a draw depends on what was set before it, and two draws must not
 * overlap. Metafiles and vector kinds branch off to their own players and filters.
 */
#include "media/import/RasterImport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/import/NativeReader.h"
#include "media/import/PreviewReader.h"
#include "media/import/VectorImport.h"
#include "media/metafile/EmfFile.h"
#include "media/metafile/WmfFile.h"
#include "platform/afx/CodePage.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/FileApi.h"
#include "render/DeviceContext.h"
#include "render/ImageDraw.h"
#include "render/ModuleLoader.h"
#include "render/ScratchArena.h"
#include "shapes/ColorRecords.h"
#include "title/PathRoutines.h"

namespace {

constexpr int kNoReaderModule = 1;
constexpr int kNoMemory = -3;
constexpr int kNotOpened = -1;
constexpr std::int32_t kDefaultResolution = 254000;
// Bytes DrawRasterAt asks of the scratch arena for its band buffer, 2,097,152 in all.
constexpr std::uint32_t kAtPointScratch = 0x200000;

// The index is the picture kind, so the order is fixed: LoadImageReader looks a reader up by the
// name at its kind's place.
const char* const kReaderNames[8] = {"TIFF.IDR", "JPEG.IDR", "WINBMP.IDR", "PCX.IDR",
                                     "GIF.IDR",  "TGA.IDR",  "GEMIMG.IDR", "PUT.IDR"};

// Row conversions share one shape: destination, source, pixels, source
// stride, destination stride, rows.
using RowCONVERT = void (*)(std::uint8_t*, const std::uint8_t*, int, int, int, int);

// plate 0 means no separation, 1 to 4 choose one. With plate 0, mode1 at zero turns 24-bit and
// CMYK pictures grey, and a nonzero mode2 keeps CMYK rows as stored. hasDir is kept apart from dir
// because a search path without a backslash counts as given yet leaves dir empty.
struct ImportSETTINGS {
  int plate = 0;
  int mode1 = 1;
  int mode2 = 0;
  bool hasDir = false;
  std::string dir;
};

ImportSETTINGS g_settings;
// 256 entries of four bytes, shared with the readers through Services.palette.
// PrepareRasterPalette rewrites it in place, so it holds the file's own colours only until then.
std::uint8_t g_palette[1024];
// The reader that drawing uses. It stays set after the reader is closed, so a non-null value does
// not mean an open picture.
ImageREADER* g_current = nullptr;
// The last reader module found, with its kind in g_residentIndex. Choosing the preview reader
// leaves both alone, so the module can be taken up again without a lookup.
ImageREADER* g_resident = nullptr;
int g_residentIndex = -1;
int g_loadCount = 0;
int g_fileDraws = 0;
int g_fileOpens = 0;
std::uint64_t g_bytesRead = 0;
// Chosen by PrepareRasterPalette and applied by ClipRasterBandRows, so the palette must be
// prepared before the first band is clipped. Null means the rows go on unconverted.
RowCONVERT g_convert = nullptr;
// The source rectangle after the device narrowed it, in picture pixels with right and bottom
// included.
RECT g_keptSource{};

// ---- the host's file services over kernel files

HANDLE AsHandle(ReaderFILE f) { return reinterpret_cast<HANDLE>(f); }

// Counts successful openings only. Null and empty paths and failed openings come back as kNoFile,
// so callers have a single value to test.
ReaderFILE HostOpen(const char* path, int) {
  if (!path || !*path) return kNoFile;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE || !h) return kNoFile;
  ++g_fileOpens;
  return reinterpret_cast<ReaderFILE>(h);
}

long HostSeek(ReaderFILE f, long offset, int origin) {
  // SetFilePointer is given a 32-bit distance here, and long may be wider, so larger offsets are
  // refused rather than cut short by the cast.
  if (offset < -0x7FFFFFFFL || offset > 0x7FFFFFFFL) return -1;
  const DWORD at = SetFilePointer(AsHandle(f), static_cast<LONG>(offset), nullptr, static_cast<DWORD>(origin));
  return at == INVALID_SET_FILE_POINTER ? -1 : static_cast<long>(at);
}

// The end of the file is not a failure: it gives a short count or 0, and -1 is kept for a failed
// or oversized request. A caller that needs a full block must compare the count, as FirstWord
// does.
long HostRead(ReaderFILE f, void* buffer, unsigned long count) {
  DWORD got = 0;
  if (count > 0x7FFFFFFFUL || !ReadFile(AsHandle(f), buffer, static_cast<DWORD>(count), &got, nullptr)) return -1;
  g_bytesRead += got;
  return static_cast<long>(got);
}

long HostWrite(ReaderFILE f, const void* buffer, unsigned long count) {
  DWORD put = 0;
  if (count > 0x7FFFFFFFUL || !WriteFile(AsHandle(f), buffer, static_cast<DWORD>(count), &put, nullptr)) return -1;
  return static_cast<long>(put);
}

int HostClose(ReaderFILE f) { return CloseHandle(AsHandle(f)) ? 0 : -1; }

long HostLength(ReaderFILE f) {
  const DWORD size = GetFileSize(AsHandle(f), nullptr);
  return size == INVALID_FILE_SIZE ? -1 : static_cast<long>(size);
}

// The table through which a reader reaches files, memory and the shared palette. It is filled
// again when a reader is fetched, so a record carries these functions before its Open is called.
ReaderSERVICES MakeServices() {
  ReaderSERVICES s;
  s.palette = g_palette;
  s.open = HostOpen;
  s.lseek = HostSeek;
  s.read = HostRead;
  s.write = HostWrite;
  s.close = HostClose;
  s.filelength = HostLength;
  s.malloc = std::malloc;
  s.memset = std::memset;
  s.memcpy = std::memcpy;
  s.free = std::free;
  return s;
}

DWORD IdentityColour(DWORD colour) { return colour; }

// Hands out the single preview record, so the trial opening in OpenPictureFile and the later real
// opening work on the same state.
ImageREADER* Preview() {
  ImageREADER* r = PreviewREADER::Instance();
  r->Services = MakeServices();
  return r;
}

// The last part of a path: after its last backslash (or slash).
const char* LastPart(const char* path) {
  const char* last = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') last = p + 1;
  return last;
}

void PaletteWords(std::uint32_t out[256]) { std::memcpy(out, g_palette, sizeof g_palette); }

// Entry i becomes the grey of brightness i, so a converted one-byte pixel serves as its own
// palette index.
void GreyPalette(std::uint8_t* palette) {
  for (int i = 0; i < 256; ++i) {
    palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<std::uint8_t>(i);
    palette[4 * i + 3] = 0;
  }
}

// Gives the grey conversion the RowCONVERT shape so that g_convert can hold it.
void GreyRows(std::uint8_t* dst, const std::uint8_t* src, int pixels, int srcStride, int dstStride, int rows) {
  RgbRowsToGrey(dst, src, pixels, srcStride, dstStride, rows);
}

// Bytes from a row's start to pixel x of a band of the given device type.
std::int64_t ColumnBytes(int type, std::int64_t x) {
  switch (type) {
    // For one-bit pixels the answer is the byte that holds the pixel: x = 13 gives byte 1. The
    // same x gives 39 for BGR and 52 for CMYK.
    case kPixelMono: return x / 8;
    case kPixelBgr: return 3 * x;
    case kPixelCmyk: return 4 * x;
    default: return x;
  }
}

// Cuts a band to the source rectangle the device kept, moves the rows to
// the band buffer's start and converts them when a conversion was chosen.
// Answers the rows to hand on (0: skip the band).
std::int32_t ClipRasterBand(ImageREADER* r, RECT band, std::int32_t rows, int readerType) {
  return ClipRasterBandRows(r->BandBuffer, r->RowBytes, band, rows, g_keptSource, readerType);
}

// Takes one field out of a stamp packed by FileDosTime, numbered from year (0) down to two-second
// steps (5). A date half of 0x586F gives year 44 counted from 1980, month 3 and day 15.
int DosFields(DWORD stamp, int field) {
  const DWORD date = stamp >> 16, time = stamp & 0xFFFF;
  switch (field) {
    case 0: return static_cast<int>(date >> 9);
    case 1: return static_cast<int>((date >> 5) & 15);
    case 2: return static_cast<int>(date & 31);
    case 3: return static_cast<int>(time >> 11);
    case 4: return static_cast<int>((time >> 5) & 63);
    default: return static_cast<int>(time & 31);
  }
}

// Reads the first four bytes as a little-endian number and rewinds, so the next user starts at the
// beginning. A file too short for four bytes gives 0.
std::uint32_t FirstWord(ReaderFILE f) {
  std::uint8_t b[4];
  if (HostSeek(f, 0, 0) != 0 || HostRead(f, b, 4) != 4) return 0;
  HostSeek(f, 0, 0);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// The range starts at the preview kind, -1, which has no entry in kReaderNames.
bool IsRasterKind(int kind) { return kind >= kPreviewKind && kind <= kPutKind; }

}  // namespace

const char* ImageReaderName(int kind) { return kind >= 0 && kind < 8 ? kReaderNames[kind] : nullptr; }

std::uint8_t* ImportPaletteBuffer() { return g_palette; }

// ---- settings ---------------------------------------------------------------

void SetImportOptions(int plate, int resolution, const char* searchDir, int mode1, int mode2) {
  // plate is used as an index into SeparateColorWord and SeparateRow, so it is forced into 0 to 4:
  // -2 becomes 0 and 9 becomes 4.
  g_settings.plate = std::clamp(plate, 0, 4);
  ImageREADER* preview = PreviewREADER::Instance();
  // Plate 0 gets a function that returns its argument, so ColorMap can be called in the same way
  // whether or not a plate is set.
  preview->ColorMap = g_settings.plate == 0 ? IdentityColour : SeparateColorWord[g_settings.plate];
  preview->Resolution = resolution;
  SetImportSearchDir(searchDir);
  g_settings.mode1 = mode1;
  g_settings.mode2 = mode2;
}

void ResetImportOptions(int) { SetImportOptions(0, kDefaultResolution, nullptr, 1, 0); }

// Keeps the path up to and including its last backslash: "C:\art\pic.tif" gives "C:\art\". Without
// a backslash the directory is empty but still counts as set, and OpenPictureFile then retries
// with the bare file name. Null turns the retry off.
void SetImportSearchDir(const char* path) {
  g_settings.hasDir = path != nullptr;
  g_settings.dir.clear();
  if (!path) return;
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\') last = p;
  if (last) g_settings.dir.assign(path, static_cast<std::size_t>(last - path + 1));
}

const char* GetImportSearchDir() { return g_settings.hasDir ? g_settings.dir.c_str() : nullptr; }
int GetImportPlate() { return g_settings.plate; }

// ---- readers ----------------------------------------------------------------

int LoadImageReader(int kind) {
  // The preview reader is built in, so it needs no module lookup and cannot fail to load.
  if (kind == kPreviewKind) {
    g_current = Preview();
    return 0;
  }
  if (kind < 0 || kind > 7) return kNoReaderModule;
  // The same kind as last time reuses the module found then, and g_loadCount does not rise.
  if (g_residentIndex == kind && g_resident) {
    g_current = g_resident;
    return 0;
  }
  // The old reader is forgotten before the lookup. If that fails, g_current is null and the
  // drawing functions refuse, instead of drawing with a reader of another kind.
  g_resident = nullptr;
  g_residentIndex = -1;
  g_current = nullptr;
  // Registration comes before FindNativeModule so that the lookup has the built-in readers to
  // search.
  RegisterNativeReaders();
  const char* path = DriverPath(kReaderNames[kind]);
  auto* record = static_cast<ImageREADER*>(const_cast<void*>(FindNativeModule(kRasterReaderModuleKind, path)));
  if (!record) {
    char message[320];
    std::snprintf(message, sizeof message, "Unable to open file %s!", path ? path : kReaderNames[kind]);
    SetLoaderError(kLoaderErrorOpen, message);
    return kNoReaderModule;
  }
  record->Services = MakeServices();
  g_current = g_resident = record;
  g_residentIndex = kind;
  ++g_loadCount;
  return 0;
}

// Chooses the reader and opens the picture at the given offset. On a nonzero answer there is
// nothing for the caller to close in the reader, because a failed Open is closed here. On 0 the
// reader is open, and a drawing function or the caller must close it. The file handle remains the
// caller's either way.
int OpenImageReader(int kind, ReaderFILE file, long offset) {
  const int loaded = LoadImageReader(kind);
  if (loaded != 0) return loaded;
  g_current->OpenMark = 0;
  const int result = g_current->Open(g_current, file, offset, -1, 0);
  if (result != 0) g_current->Close(g_current);
  return result;
}

ImageREADER* CurrentImageReader() { return g_current; }
int ResidentReaderIndex() { return g_residentIndex; }
int ReaderLoadCount() { return g_loadCount; }
int PictureFileDrawCount() { return g_fileDraws; }
int PictureFileOpenCount() { return g_fileOpens; }
std::uint64_t PictureFileBytesRead() { return g_bytesRead; }

// Returns readers, counters and options to their starting state. Picture files held by a standing
// PictureFileSCOPE are not touched.
void ResetRasterImport() {
  if (g_current && g_current->Close) g_current->Close(g_current);
  g_current = g_resident = nullptr;
  g_residentIndex = -1;
  g_loadCount = 0;
  g_fileDraws = 0;
  g_fileOpens = 0;
  g_bytesRead = 0;
  g_convert = nullptr;
  ResetImportOptions();
}

// ---- files --------------------------------------------------------------------

std::string MakePreviewName(const char* name) {
  // The preview's extension is "._" plus the old one without its second letter when that has three
  // or more: ".tif" becomes "._tf" and ".jpeg" becomes "._jeg". Two letters are both kept, so
  // ".ps" becomes "._ps", and a missing extension becomes ".prv".
  return ReplaceFileExt(name, [](const std::string& dotExt) {
    if (dotExt.size() < 2) return std::string(".prv");
    const std::string ext = dotExt.substr(1);
    std::string out = "._";
    out += ext[0];
    if (ext.size() == 2) out += ext[1];
    if (ext.size() > 2) out += ext.substr(2);
    return out;
  });
}

// Compares from the year down, and the first field that differs decides. A positive answer means a
// is later, 0 that both fall in the same two-second step.
int CompareFileTimes(DWORD a, DWORD b) {
  for (int field = 0; field < 6; ++field) {
    const int d = DosFields(a, field) - DosFields(b, field);
    if (d) return d;
  }
  return 0;
}

// Packs the last write time, in local time, with the date in the high half and the time in the low
// half. The year has seven bits, so years outside 1980 to 2107 give 0, as a failed query does, and
// 0 compares as older than a real stamp.
DWORD FileDosTime(ReaderFILE file) {
  FILETIME written{};
  if (file == kNoFile || !GetFileTime(AsHandle(file), nullptr, nullptr, &written)) return 0;
  const std::uint64_t ticks = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  // A FILETIME counts 100-nanosecond steps from 1601. Dividing by ten million gives seconds, and
  // the constant is the number of seconds from 1601 to 1970, where time_t starts on this platform.
  const std::int64_t seconds = static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local) || local.tm_year < 80 || local.tm_year > 80 + 127) return 0;
  const DWORD date = static_cast<DWORD>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  const DWORD time = static_cast<DWORD>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return date << 16 | time;
}

namespace {

// The picture files of the standing scopes: those open (by handle, the
// path they were opened by) and those closed but kept (by path).
int g_scopes = 0;
// Needed by ClosePictureFile, which gets a bare handle and must find the path to keep it under. A
// handle moves between this map and g_scopeKept and is not in both.
std::map<ReaderFILE, std::string> g_scopeOpen;
std::map<std::string, ReaderFILE> g_scopeKept;

// A file kept under the path, rewound, or the path opened.
ReaderFILE OpenScoped(const std::string& path) {
  if (g_scopes > 0) {
    // A kept file leaves the kept map while in use, so a second opening of the same path meanwhile
    // gets its own handle and its own file position.
    if (const auto kept = g_scopeKept.find(path); kept != g_scopeKept.end()) {
      const ReaderFILE f = kept->second;
      g_scopeKept.erase(kept);
      // The last user left the position anywhere, hence the rewind. A file that cannot be rewound
      // is closed, and the path is opened afresh below.
      if (HostSeek(f, 0, FILE_BEGIN) == 0) {
        g_scopeOpen[f] = path;
        return f;
      }
      HostClose(f);
    }
  }
  const ReaderFILE f = HostOpen(path.c_str(), 0);
  if (g_scopes > 0 && f != kNoFile) g_scopeOpen[f] = path;
  return f;
}

}  // namespace

// Scopes may nest. While at least one stands, ClosePictureFile keeps files for the next opening of
// the same path, which saves opening them again when a picture is drawn repeatedly.
PictureFileSCOPE::PictureFileSCOPE() { ++g_scopes; }

// Only the end of the outermost scope closes the kept files.
PictureFileSCOPE::~PictureFileSCOPE() {
  if (--g_scopes > 0) return;
  for (const auto& [path, f] : g_scopeKept) HostClose(f);
  g_scopeKept.clear();
  // Files still in use are merely forgotten here, not closed. Their users still hold them, and
  // ClosePictureFile then closes them at once.
  g_scopeOpen.clear();
}

// A nonzero flag means the picture itself is wanted, looked for in the search directory if its own
// path fails. Flag 0 skips that retry but may hand out a newer preview instead and change *kind to
// match. The caller must therefore use the kind as it stands after the call, and give the file
// back to ClosePictureFile.
ReaderFILE OpenPictureFile(const char* path, int* kind, int flag) {
  if (!path || !*path) return kNoFile;
  ReaderFILE f = OpenScoped(path);
  std::string opened = path;
  if (f == kNoFile && flag && g_settings.hasDir) {
    // Just the file name is carried over: with the directory "D:\art\", "C:\old\pic.tif" is tried
    // as "D:\art\pic.tif".
    opened = g_settings.dir + LastPart(path);
    f = OpenScoped(opened);
  }
  if (f == kNoFile || flag) return f;
  const std::string previewName = MakePreviewName(opened.c_str());
  // Opened outside the scope maps, so a preview is closed for good when its user is done with it.
  const ReaderFILE preview = HostOpen(previewName.c_str(), 0);
  if (preview == kNoFile) return f;
  // A damaged preview (a header whose rows the file cannot hold) is passed
  // over for the picture itself.
  ImageREADER* check = Preview();
  // A preview counts when it is no older than the picture, starts with the right signature and can
  // be opened by the preview reader. Equal stamps pass, since both files may be written within the
  // same two seconds. If a test fails, the picture's handle is returned with its position unmoved.
  if (CompareFileTimes(FileDosTime(preview), FileDosTime(f)) >= 0 && FirstWord(preview) == kPreviewSignature &&
      check->Open(check, preview, 0, -1, 0) == 0) {
    // Goes through the scope, so the picture's handle may be kept for a later opening that wants
    // the picture itself.
    ClosePictureFile(f);
    if (kind) *kind = kPreviewKind;
    return preview;
  }
  HostClose(preview);
  return f;
}

// Within a scope a file opened through OpenScoped is moved to the kept map and stays open. Other
// files, and those given back when no scope stands, are closed here. kNoFile is ignored.
void ClosePictureFile(ReaderFILE file) {
  if (file == kNoFile) return;
  const auto open = g_scopes > 0 ? g_scopeOpen.find(file) : g_scopeOpen.end();
  if (open == g_scopeOpen.end()) {
    HostClose(file);
    return;
  }
  // One file kept a path: a second opening of it closes the first.
  const auto [kept, placed] = g_scopeKept.emplace(open->second, file);
  if (!placed) {
    HostClose(kept->second);
    kept->second = file;
  }
  // Erased last, because the path under which the file is kept was read through this iterator.
  g_scopeOpen.erase(open);
}

// ---- drawing ------------------------------------------------------------------

int PrepareRasterPalette(int pixelType, int* outputKind, std::uint8_t* palette) {
  // Settles how the stored pixels reach the device under the present settings. The answer is the
  // pixel type the device will be given, *outputKind tells the reader what to deliver, g_convert
  // is what remains to be done to the rows, and the palette is changed in place to fit. It must
  // run once per opened picture, since a second run would work on a palette already separated.
  const int p = g_settings.plate;
  g_convert = nullptr;
  int out = kOutputAsStored;
  int type = pixelType;
  // One-bit pictures have no part on plates 1 to 3. DrawRasterBands takes the -1 as nothing to
  // draw and reports success.
  if (type == kPixelMono && p >= 1 && p <= 3) return -1;
  if (type == kPixel16) {
    // A 16-colour picture goes on as a 256-colour one, so the entries it does not define are set
    // to white instead of keeping an earlier picture's colours.
    for (int i = 16; i < 256; ++i) {
      palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = 0xFF;
      palette[4 * i + 3] = 0;
    }
    type = kPixel256;
  }
  if (type == kPixel256 && p != 0) {
    bool grey = true;
    // Grey means equal colour bytes in all 256 entries. The fourth byte is not compared.
    for (int i = 0; i < 256 && grey; ++i) grey = palette[4 * i] == palette[4 * i + 1] && palette[4 * i] == palette[4 * i + 2];
    if (grey) {
      // A grey picture belongs to plate 4 alone, where its palette stays as it is. On plates 1 to
      // 3 each entry turns white.
      if (p != 4) std::memset(palette, 0xFF, 1024);
    } else {
      // Separating the palette is enough here: each entry passes through the row routine as a
      // one-pixel row, its result becomes a grey, and the pixel indexes stay untouched.
      for (int i = 0; i < 256; ++i) {
        std::uint8_t v = 0;
        SeparateRow[p](&v, palette + 4 * i, 1, 3, 1, 1);
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = v;
      }
    }
  } else if (type == kPixelBgr) {
    if (p != 0) {
      // Direct colour has no palette to change, so the rows themselves are reduced from three
      // bytes a pixel to one and shown through a grey palette.
      g_convert = SeparateRow[p];
      type = kPixel256;
      GreyPalette(palette);
    } else if (!g_settings.mode1) {
      g_convert = GreyRows;
      type = kPixel256;
      GreyPalette(palette);
    }
  } else if (type == kPixelCmyk) {
    if (p != 0) {
      // For CMYK the reader does the separation, not g_convert. Plates 1 to 4 ask it for output
      // kinds 4 to 7.
      out = p + 3;
      type = kPixel256;
      GreyPalette(palette);
    } else if (!g_settings.mode1) {
      out = kOutputGrey;
      type = kPixel256;
      GreyPalette(palette);
    } else if (g_settings.mode2) {
      out = kOutputAsStored;
      type = kPixelCmyk;
    } else {
      out = kOutputColour;
      type = kPixelBgr;
    }
  }
  if (outputKind) *outputKind = out;
  return type;
}

std::int32_t ClipRasterBandRows(std::uint8_t* buffer, std::int32_t stride, RECT band, std::int32_t rows,
                                const RECT& s, int readerType) {
  // The edges are inclusive. With a BGR band of left 0, top 16, right 99, bottom 31, 16 rows,
  // stride 300, and a source of left 10, top 20, right 49, bottom 27, rows 20 to 27 remain. They
  // start at byte 4 * 300 + 30 = 1230, and 40 pixels of each are handed on.
  const std::int32_t top = std::max(band.top, s.top), bottom = std::min(band.bottom, s.bottom);
  const std::int32_t left = std::max(band.left, s.left), right = std::min(band.right, s.right);
  if (!buffer || top > bottom || left > right || rows <= 0) return 0;
  // A reader may deliver fewer rows than its rectangle covers, so the count is also held to the
  // rows really in the buffer.
  const std::int32_t n = std::min(bottom - top + 1, band.top + rows - top);
  if (n <= 0) return 0;
  const std::int64_t step = stride;
  const std::uint8_t* from =
      buffer + (top - band.top) * step + ColumnBytes(readerType, static_cast<std::int64_t>(left) - band.left);
  if (g_convert) {
    // Converts in place. The destination starts at or before the source and three bytes shrink to
    // one, so a converter that walks forward writes behind the point it reads from. The stride
    // stays that of the reader, with the unused tail of a row left over.
    g_convert(buffer, from, right - left + 1, stride, stride, n);
  } else if (from != buffer) {
    const std::int64_t width = static_cast<std::int64_t>(right) - left + 1;
    const auto rowLength =
        static_cast<std::size_t>(readerType == kPixelMono ? (width + 7) / 8 : ColumnBytes(readerType, width));
    // Going from the top row down keeps unread rows from being overwritten, and memmove is needed
    // because a row shifted sideways overlaps itself.
    for (std::int32_t k = 0; k < n; ++k) std::memmove(buffer + k * step, from + k * step, rowLength);
  }
  return n;
}

bool RasterBandConversionNeeded() { return g_convert != nullptr; }

int GetImportMode2() { return g_settings.mode2; }

namespace {

// The mapped and the tiled drawing: the device begins the image (narrowing
// the source rectangle to what shows), the reader's bands go to it, and the
// device and the reader are closed. mapped chooses the device's mapped or
// scaled image operations.
template <class BEGIN>
int DrawRasterBands(DeviceCONTEXT* device, ReaderFILE file, bool mapped, BEGIN begin) {
  ImageREADER* r = g_current;
  int outputKind = 0;
  // Done before begin, because the device must be told the pixel type and palette that follow from
  // the settings, not those of the file.
  const int type = PrepareRasterPalette(r->PixelType, &outputKind, g_palette);
  if (type < 0) {
    r->Close(r);
    return 0;
  }
  std::uint32_t palette[256];
  PaletteWords(palette);
  RECT source{0, 0, r->Width - 1, r->Height - 1};
  ImageBandREQUEST band;
  const bool begun = begin(type, palette, &source, &band);
  // Used on both ways out: a begin that failed is still ended on the device, and the reader is
  // closed with it.
  const auto end = [&] {
    if (mapped) device->EndMappedImage();
    else device->EndScaledImage();
    r->Close(r);
  };
  if (!begun) {
    end();
    return kNoMemory;
  }
  // Kept before the first band, because ClipRasterBand cuts each band to it.
  g_keptSource = source;
  // The reader writes straight into the device's buffer. The row calls below pass a count and a
  // stride but no address, which is why clipping moves the wanted rows to the buffer's start.
  r->BandBuffer = band.buffer;
  r->BandSize = band.size;
  r->Start(r, &source, outputKind, static_cast<int>(band.one), 0, file);
  RECT got{};
  for (int n; (n = r->ReadBand(r, file, &got)) > 0;) {
    // With a conversion pending, type already names the one-byte result while the buffer still
    // holds three-byte pixels, so offsets must be counted as BGR.
    const std::int32_t rows = ClipRasterBand(r, got, n, g_convert ? kPixelBgr : type);
    // A band outside the kept source is passed over, but reading goes on, since later bands may
    // reach it.
    if (rows <= 0) continue;
    if (mapped) device->MappedImageRows(rows, r->RowBytes);
    else device->ScaledImageRows(rows, r->RowBytes);
  }
  end();
  // Read after the reader is closed, so Close must leave Result standing.
  return r->Result;
}

}  // namespace

// Needs a picture opened by OpenImageReader, and closes that reader when it draws. A missing
// reader, device or rectangle gives kNoMemory with nothing closed. DrawRasterFill keeps the same
// rules.
int DrawRasterScaled(DeviceCONTEXT* device, const RECT* rect, ReaderFILE file, const FixedXFORM* xf) {
  if (!g_current || !device || !rect) return kNoMemory;
  return DrawRasterBands(device, file, true,
                         [&](int type, const std::uint32_t* palette, RECT* source, ImageBandREQUEST* band) {
                           return device->BeginMappedImage(rect, source, xf, type, palette, band) != 0;
                         });
}

TilePLACEMENT MakeTilePlacement(const RECT* box, int ox, int oy, int w, int h, int rowOffset, int colOffset) {
  TilePLACEMENT place;
  place.dest = *box;
  place.originX = ox;
  place.originY = oy;
  place.tileWidth = w;
  place.tileHeight = h;
  place.shiftX = rowOffset;
  place.shiftY = colOffset;
  return place;
}

int DrawRasterFill(DeviceCONTEXT* device, const RECT* box, int ox, int oy, int w, int h, int rowOffset,
                   int colOffset, ReaderFILE file) {
  if (!g_current || !device || !box) return kNoMemory;
  const TilePLACEMENT place = MakeTilePlacement(box, ox, oy, w, h, rowOffset, colOffset);
  return DrawRasterBands(device, file, false,
                         [&](int type, const std::uint32_t* palette, RECT* source, ImageBandREQUEST* band) {
                           return device->BeginScaledImage(&place, source, type, palette, band) != 0;
                         });
}

// Draws at the picture's own size, one picture pixel to one device pixel. PrepareRasterPalette is
// not used, so plate, mode1 and mode2 have no effect here. Past the first test the reader is
// closed on each way out.
int DrawRasterAt(DeviceCONTEXT* device, ReaderFILE file, int x, int y) {
  ImageREADER* r = g_current;
  if (!r || !device) return kNoMemory;
  // Borrowed for its scratch request alone. After TakeScratch, bytesWanted is used as the size of
  // the block, which must go back through ReleaseScratch on the later ways out.
  GradFillINFO scratch;
  scratch.bytesWanted = kAtPointScratch;
  auto* block = static_cast<std::uint8_t*>(scratch.TakeScratch());
  if (!block) {
    r->Close(r);
    return kNoMemory;
  }
  const int type = r->PixelType;
  std::vector<std::uint8_t> table;
  ImageRECORD record;
  // CMYK rows are asked for as colour, so they arrive with three bytes a pixel and are drawn as a
  // 24-bit image. 16-colour rows are drawn as 8-bit ones.
  record.kind = type == kPixel16 ? kImage8 : type == kPixelCmyk ? kImage24 : type;
  const int outputKind = type == kPixelCmyk ? kOutputColour : kOutputAsStored;
  if ((type == kPixel16 || type == kPixel256) && device->MapColors) {
    std::uint32_t palette[256];
    PaletteWords(palette);
    // Called first without a table to learn its size, then again to fill it. The record points
    // into table, which therefore has to outlive the band loop.
    const std::int32_t need = device->MapColors(device, 256, palette, nullptr);
    if (need > 0) {
      table.resize(static_cast<std::size_t>(need) + 4);
      device->MapColors(device, 256, palette, table.data());
      record.palette = reinterpret_cast<const std::uint32_t*>(table.data());
    }
  }
  // A picture wider than the scratch the arena could give takes its band
  // from the heap.
  std::vector<std::uint8_t> wide;
  const std::int64_t rowBytes = static_cast<std::int64_t>(r->Width) * (type == kPixelBgr || type == kPixelCmyk ? 3 : 1);
  r->BandBuffer = block;
  r->BandSize = scratch.bytesWanted;
  // The band must hold at least one row. A 24-bit picture 800,000 pixels wide needs 2,400,000
  // bytes a row, more than the 2,097,152 asked for, so a heap buffer of sixteen rows takes the
  // block's place.
  if (rowBytes > r->BandSize) {
    wide.resize(static_cast<std::size_t>(rowBytes) * 16);
    r->BandBuffer = wide.data();
    r->BandSize = static_cast<std::uint32_t>(wide.size());
  }
  // Only the part of the picture inside the device's clip box is read: the
  // picture's pixel (u, v) lands on the device's pixel (x + u, y + v) past
  // its origin.
  RECT vis;
  device->GetClipBox(&vis, 0);
  const std::int64_t atX = static_cast<std::int64_t>(x) + device->originX, atY = static_cast<std::int64_t>(y) + device->originY;
  // The limits are uneven so that a picture out of sight gives an empty rectangle. For 100 pixels
  // placed at 300 under a clip box ending at 199, left becomes 0 and right -1. For one that ends
  // before the box, left becomes 100 and right 99. The 64-bit differences cannot overflow at
  // extreme positions.
  const RECT shown{static_cast<LONG>(std::clamp<std::int64_t>(vis.left - atX, 0, r->Width)),
                   static_cast<LONG>(std::clamp<std::int64_t>(vis.top - atY, 0, r->Height)),
                   static_cast<LONG>(std::clamp<std::int64_t>(vis.right - atX, -1, r->Width - 1)),
                   static_cast<LONG>(std::clamp<std::int64_t>(vis.bottom - atY, -1, r->Height - 1))};
  if (shown.left > shown.right || shown.top > shown.bottom) {
    r->Close(r);
    ReleaseScratch(block);
    return r->Result;
  }
  r->Start(r, &shown, outputKind, 1, 0, file);
  RECT band{};
  for (int n; (n = r->ReadBand(r, file, &band)) > 0;) {
    record.width = band.right - band.left + 1;
    // The rows delivered count, not the band rectangle's height, as a band may come up short.
    record.height = n;
    record.bytesPerRow = r->RowBytes;
    record.rows = r->BandBuffer;
    if (device->DrawImage)
      device->DrawImage(device, x + band.left + device->originX, y + band.top + device->originY, &record, 3, 0);
  }
  r->Close(r);
  ReleaseScratch(block);
  return r->Result;
}

// Fits a picture without enlarging it: one that fits the rectangle is centred at its own size, a
// larger one is shrunk in proportion and centred along the side with room to spare. The reader is
// opened here and closed by the drawing function called, while the file is left to the caller.
int DrawRasterFitted(DeviceCONTEXT* device, const RECT* rect, int kind, ReaderFILE file, long offset) {
  if (!rect) return kNoMemory;
  const int opened = OpenImageReader(kind, file, offset);
  if (opened != 0) return opened;
  ImageREADER* r = g_current;
  const std::int64_t W = static_cast<std::int64_t>(rect->right) - rect->left + 1;
  const std::int64_t H = static_cast<std::int64_t>(rect->bottom) - rect->top + 1;
  const std::int64_t w = r->Width, h = r->Height;
  if (W >= w && H >= h)
    return DrawRasterAt(device, file, static_cast<int>(rect->left + (W - w) / 2),
                        static_cast<int>(rect->top + (H - h) / 2));
  RECT target;
  // Compares w / h with W / H by cross-multiplying, which avoids rounding. A 400 by 800 picture in
  // a 200 by 100 rectangle gives 40,000 < 160,000, so the height decides: fw is 400 * 100 / 800 =
  // 50 and the left edge moves in by 75.
  if (w * H < h * W) {
    const std::int64_t fw = w * H / h;
    target.left = static_cast<LONG>(rect->left + (W - fw) / 2);
    target.top = rect->top;
    target.right = static_cast<LONG>(target.left + fw);
    target.bottom = static_cast<LONG>(rect->top + H);
  } else {
    const std::int64_t fh = h * W / w;
    target.left = rect->left;
    target.top = static_cast<LONG>(rect->top + (H - fh) / 2);
    target.right = static_cast<LONG>(rect->left + W);
    target.bottom = static_cast<LONG>(target.top + fh);
  }
  return DrawRasterScaled(device, &target, file, nullptr);
}

// ---- entry points ---------------------------------------------------------------
// Metafiles are played by their own players, stretched to the rectangle of a
// Windows device; vector kinds are drawn by the import filters.

namespace {

bool IsMetafileKind(int kind) { return kind == kWmfKind || kind == kEmfKind; }

std::unique_ptr<CMetaFile> MakeMetafilePlayer(int kind) {
  if (kind == kEmfKind) return std::make_unique<CEmfFile>();
  return std::make_unique<CWmfFile>();
}

// Loads the file even when the device cannot play it, so a bad file is reported on any device. A
// device that is not a Windows one gets no drawing, and the answer is still 0.
int DrawMetafilePicture(DeviceCONTEXT* device, const RECT* rect, int kind, const char* path) {
  std::unique_ptr<CMetaFile> player = MakeMetafilePlayer(kind);
  if (!player->Load(path)) return kNotOpened;
  if (device && (device->flags & kDevFlagWindows) && device->handle)
    player->Play(static_cast<HDC>(device->handle), rect, FALSE);
  return 0;
}

}  // namespace

void DrawMetafileMask(HDC dc, const RECT* rect, int kind, const char* path) {
  if (!dc || !rect) return;
  // White is the untouched state of the mask. If the metafile cannot be loaded, the rectangle
  // simply stays white.
  FillRect(dc, rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The picture is drawn through a Windows device, which starts with a
  // transparent background: its mask starts so too, so that text and
  // hatches of a picture that sets no background mode cover in the mask
  // what they paint in the picture (their glyphs and lines alone).
  SetBkMode(dc, TRANSPARENT);
  std::unique_ptr<CMetaFile> player = MakeMetafilePlayer(kind);
  if (player->Load(path)) player->Play(dc, rect, TRUE);
}

int DrawPictureFitted(DeviceCONTEXT* device, const RECT* rect, int kind, const char* path) {
  ++g_fileDraws;
  if (IsMetafileKind(kind)) return DrawMetafilePicture(device, rect, kind, path);
  if (kind >= kFirstFilterKind) return DrawImportedPicture(device, rect, kind, path, nullptr);
  if (!IsRasterKind(kind)) return kNotOpened;
  // Clears a plate, mode or search directory left by an earlier call, so the fitted picture is
  // drawn with the default settings.
  ResetImportOptions();
  // Flag 0 allows a preview, which may change kind, so the reader is chosen from kind after this
  // call.
  ReaderFILE file = OpenPictureFile(path, &kind, 0);
  if (file == kNoFile) return kNotOpened;
  const int result = DrawRasterFitted(device, rect, kind, file, 0);
  ClosePictureFile(file);
  return result;
}

// Unlike DrawPictureFitted it keeps the import settings in force, uses the search directory and
// does not take a preview in place of the picture.
int DrawPictureFile(DeviceCONTEXT* device, const RECT* rect, int kind, const char* path, const FixedXFORM* xf) {
  ++g_fileDraws;
  if (IsMetafileKind(kind)) return DrawMetafilePicture(device, rect, kind, path);
  if (kind >= kFirstFilterKind) return DrawImportedPicture(device, rect, kind, path, xf);
  if (!IsRasterKind(kind)) return kNotOpened;
  ReaderFILE file = OpenPictureFile(path, &kind, 1);
  if (file == kNoFile) return kNotOpened;
  int result = OpenImageReader(kind, file, 0);
  if (result == 0) result = DrawRasterScaled(device, rect, file, xf);
  ClosePictureFile(file);
  return result;
}

// Tiles raster pictures only: metafile and filter kinds answer kNotOpened before a file is opened.
// The current import settings apply.
int DrawPictureFill(DeviceCONTEXT* device, const RECT* box, int ox, int oy, int w, int h, int rowOffset,
                    int colOffset, int kind, const char* path) {
  if (!IsRasterKind(kind)) return kNotOpened;
  ReaderFILE file = OpenPictureFile(path, &kind, 1);
  if (file == kNoFile) return kNotOpened;
  int result = OpenImageReader(kind, file, 0);
  if (result == 0) result = DrawRasterFill(device, box, ox, oy, w, h, rowOffset, colOffset, file);
  ClosePictureFile(file);
  return result;
}

// Resets the import options and leaves searchDir in force afterwards, so later draws look there
// too. *info is written on success alone, and a failed call leaves the caller's record as it was.
int GetPictureFileInfo(PictureINFO* info, const char* path, int kind, const char* searchDir) {
  ResetImportOptions();
  SetImportSearchDir(searchDir);
  ReaderFILE file = OpenPictureFile(path, &kind, 1);
  if (file == kNoFile) return kNotOpened;
  PictureINFO out;
  const long length = HostLength(file);
  out.length = length < 0 ? 0 : static_cast<DWORD>(length);
  out.time = FileDosTime(file);
  int result = 0;
  // These kinds have no reader here, so the call succeeds with length, time and a type of -1.
  if (kind >= kFirstUnreadKind && kind <= kLastUnreadKind) {
    out.type = -1;
  } else if (kind >= kFirstFilterKind) {
    std::string opened = path;
    // The filters read through a stdio stream of their own, beside the handle already open. It is
    // closed here, and the handle at the end with the others.
    std::FILE* stream = OpenImportFile(&opened);
    if (stream) {
      result = GetFilterPictureInfo(&out, stream, opened.c_str(), kind);
      std::fclose(stream);
    } else {
      result = kNotOpened;
    }
  } else if (IsMetafileKind(kind)) {
    RECT size;
    if (GetMetafileSize(path, kind, &size)) {
      out.type = 3;
      out.width = size.right;
      out.height = size.bottom;
    } else {
      result = kNotOpened;
    }
  } else if (!IsRasterKind(kind)) {
    result = kNotOpened;
  } else {
    // Opening the reader is enough to learn the size, type and resolution. No band is started, so
    // the reader is closed straight away.
    result = OpenImageReader(kind, file, 0);
    if (result == 0) {
      ImageREADER* r = g_current;
      out.type = r->PixelType;
      out.width = r->Width;
      out.height = r->Height;
      out.x = r->XResolution;
      out.y = r->YResolution;
      r->Close(r);
    }
  }
  ClosePictureFile(file);
  if (result == 0 && info) *info = out;
  return result;
}

// Works on a file the caller opened and leaves it open. Null outputs are skipped, and on failure
// none of them is written.
int GetImageReaderInfo(int kind, ReaderFILE file, int* width, int* height, int* type, int* xResolution,
                       int* yResolution) {
  const int result = OpenImageReader(kind, file, 0);
  if (result != 0) return result;
  ImageREADER* r = g_current;
  if (width) *width = r->Width;
  if (height) *height = r->Height;
  if (type) *type = r->PixelType;
  if (xResolution) *xResolution = r->XResolution;
  if (yResolution) *yResolution = r->YResolution;
  r->Close(r);
  return 0;
}

// Draws a bitmap that starts at offset within an open file, which may hold other data around it.
// DrawRasterAt closes the reader, and the file stays the caller's.
int DrawRasterFile(ReaderFILE file, long offset, int x, int y, DeviceCONTEXT* device) {
  const int result = OpenImageReader(kBmpKind, file, offset);
  if (result != 0) return result;
  return DrawRasterAt(device, file, x, y);
}
