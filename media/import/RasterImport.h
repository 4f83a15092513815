// The raster import host: picture kinds, the one resident reader, the
// preview files kept next to pictures, the import settings, and the entry
// points through which the picture cache, the drawing objects and the fills
// describe and draw picture files. Rows go to the rendering device band by
// band: mapped onto a rectangle or parallelogram, tiled over a fill, or
// drawn 1:1 at a point.
#pragma once

#include <cstdint>
#include <string>

#include "media/import/ImageReader.h"
#include "platform/win32/Types.h"

struct DeviceCONTEXT;
struct FixedXFORM;
struct TilePLACEMENT;

// Picture kinds: what format a picture file is in.
enum : int {
  kPreviewKind = -1,  // a preview file, read by the built-in reader
  kTiffKind = 0,      // the reader modules, in their order
  kJpegKind = 1,
  kBmpKind = 2,
  kPcxKind = 3,
  kGifKind = 4,
  kTgaKind = 5,
  kGemImgKind = 6,
  kPutKind = 7,
  kWmfKind = 50,      // Windows metafile
  kEmfKind = 51,      // enhanced metafile
  kFirstUnreadKind = 100,  // 100 to 102: only length and time are reported
  kLastUnreadKind = 102,
  kFirstFilterKind = 0x10000,  // vector import filters
};

// The reader module file of a raster kind 0 to 7, null for others.
const char* ImageReaderName(int kind);

// Preview files: a signature word, then the header described in
// PreviewReader.cpp.
constexpr std::uint32_t kPreviewSignature = 0x32423D3E;         // ">=B2"
constexpr std::uint32_t kOutlinePreviewSignature = 0x32423D3F;  // "?=B2", not used for drawing

// What GetPictureFileInfo tells of a picture file.
struct PictureINFO {
  std::int32_t type = 0;    // -1 unread kinds, 0x10000 filters, 3 metafiles, else the reader's pixel type
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t x = 0;       // resolutions of raster pictures
  std::int32_t y = 0;
  DWORD length = 0;
  DWORD time = 0;           // DOS time stamp: time word low, date word high
};

// ---- import settings
// plate 0 to 4 (0 in colour), resolution, search directory (the folder part
// of the path), mode 1 keeps colour pictures in colour, mode 2 hands
// four-channel pictures on unconverted.
void SetImportOptions(int plate, int resolution, const char* searchDir, int mode1, int mode2);
// Plate 0, resolution 254000, no search directory, modes 1 and 0.
void ResetImportOptions(int unused = 0);
// The directory part of path (up to its last backslash) becomes the second
// place pictures are looked for; null clears it.
void SetImportSearchDir(const char* path);
const char* GetImportSearchDir();
int GetImportPlate();
// Mode 2 of the settings: four-channel pictures handed on unconverted.
int GetImportMode2();

// ---- readers
// 0, 1 (no reader of that kind) or -3 (no memory).
int LoadImageReader(int kind);
// Loads the reader, clears the open mark and opens the picture at offset:
// 0 or the reader's error (after which the reader is closed).
int OpenImageReader(int kind, ReaderFILE file, long offset);
ImageREADER* CurrentImageReader();
// Index of the resident reader module, -1 when none.
int ResidentReaderIndex();
// How many times a reader module was brought in (tests see reuse).
int ReaderLoadCount();
// How many times a picture was drawn from its file by DrawPictureFile or
// DrawPictureFitted (tests see decoding saved).
int PictureFileDrawCount();
// Picture files opened and bytes read from them through the readers' file
// services (tests see what one painting reads).
int PictureFileOpenCount();
std::uint64_t PictureFileBytesRead();
// Test entry: frees the resident reader and forgets the settings.
void ResetRasterImport();

// ---- files
// Opens a picture read-only: the path, then (flag set) the search
// directory with the path's last part; with flag 0 a newer preview file
// with the preview signature is taken instead and kind becomes -1.
// kNoFile when nothing opens.
ReaderFILE OpenPictureFile(const char* path, int* kind, int flag);
void ClosePictureFile(ReaderFILE file);
// While a scope stands (one painting, or one picture made for the cache),
// a picture file closed stays open for the next opening of the same file
// within it: the picture's size is read and the picture drawn through one
// opening. Scopes nest; the files kept are closed when the outermost ends.
class PictureFileSCOPE {
 public:
  PictureFileSCOPE();
  ~PictureFileSCOPE();
  PictureFileSCOPE(const PictureFileSCOPE&) = delete;
  PictureFileSCOPE& operator=(const PictureFileSCOPE&) = delete;
};
// The preview file name of a picture name.
std::string MakePreviewName(const char* name);
// Field by field (year, month, day, hour, minute, two seconds) the first
// difference a - b of two DOS time stamps, or 0.
int CompareFileTimes(DWORD a, DWORD b);
// The DOS time stamp of an open file (0 when unknown).
DWORD FileDosTime(ReaderFILE file);

// ---- drawing
// The pixel type the device is to receive for a reader's pixel type, or -1
// (nothing can be drawn); sets the output kind asked of the reader and may
// rewrite the palette buffer.
int PrepareRasterPalette(int pixelType, int* outputKind, std::uint8_t* palette);
// Cuts a band of rows (band: where they lie in the picture, inclusive) to the
// source rectangle the device kept, moves them to the buffer's start and
// applies the conversion PrepareRasterPalette chose. Answers the rows left
// (0: nothing of the band shows).
std::int32_t ClipRasterBandRows(std::uint8_t* buffer, std::int32_t stride, RECT band, std::int32_t rows,
                                const RECT& source, int readerType);
// Whether PrepareRasterPalette chose a row conversion.
bool RasterBandConversionNeeded();
// With the current reader opened: the picture mapped onto the rectangle (or
// the transform's parallelogram). Answers the reader's result, or -3.
int DrawRasterScaled(DeviceCONTEXT* device, const RECT* rect, ReaderFILE file, const FixedXFORM* xf);
// Where a picture is tiled: over box in cells of w by h from (ox, oy), rows
// shifted by rowOffset and columns by colOffset. The box and the cell sizes
// are in the device's logical units.
TilePLACEMENT MakeTilePlacement(const RECT* box, int ox, int oy, int w, int h, int rowOffset, int colOffset);
// The same tiled over box in cells of w by h from (ox, oy), rows shifted by
// rowOffset and columns by colOffset.
int DrawRasterFill(DeviceCONTEXT* device, const RECT* box, int ox, int oy, int w, int h, int rowOffset,
                   int colOffset, ReaderFILE file);
// 1:1 with its top left at (x, y).
int DrawRasterAt(DeviceCONTEXT* device, ReaderFILE file, int x, int y);
// Opens the reader and draws the picture at natural size centred in the
// rectangle, or scaled down keeping its proportions when it does not fit.
int DrawRasterFitted(DeviceCONTEXT* device, const RECT* rect, int kind, ReaderFILE file, long offset);

// ---- entry points
int DrawPictureFitted(DeviceCONTEXT* device, const RECT* rect, int kind, const char* path);
int DrawPictureFile(DeviceCONTEXT* device, const RECT* rect, int kind, const char* path,
                    const FixedXFORM* xf = nullptr);
// The picture tiled over box (logical units, as DrawRasterFill).
int DrawPictureFill(DeviceCONTEXT* device, const RECT* box, int ox, int oy, int w, int h, int rowOffset,
                    int colOffset, int kind, const char* path);
// 0 or an error (-1 when the file cannot be opened or its kind cannot be
// described).
int GetPictureFileInfo(PictureINFO* info, const char* path, int kind, const char* searchDir);
// The one-bit mask of a metafile picture (kind 51 enhanced, any other kind
// Windows): the rectangle filled white and the picture played onto it with
// every pen, brush, text and bitmap black.
void DrawMetafileMask(HDC dc, const RECT* rect, int kind, const char* path);
// Decoding with the Windows-bitmap reader at a point; nothing in the player
// calls these.
int GetImageReaderInfo(int kind, ReaderFILE file, int* width, int* height, int* type, int* xResolution,
                       int* yResolution);
int DrawRasterFile(ReaderFILE file, long offset, int x, int y, DeviceCONTEXT* device);

// The palette buffer the readers fill (256 x blue, green, red, 0).
std::uint8_t* ImportPaletteBuffer();
