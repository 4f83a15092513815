// The vector import host: the one resident import filter, the services
// through which a filter draws on the current rendering device, and the
// entry points that draw a vector picture file onto a rectangle or tile it
// over a picture fill. A filter draws in its own units; the host maps the
// filter's box onto the rectangle with the device's world transform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "media/import/ImportFilter.h"
#include "platform/win32/Types.h"

struct DeviceCONTEXT;
struct FixedXFORM;

// The module file of a filter kind, null outside 0x10000 to 0x10003.
const char* ImportFilterName(int kind);

// 0 (the kind is resident), 1 (a kind outside the filters, or no module) or
// -3 (no memory).
int LoadImportFilter(int kind);
// Loads the filter, hands it the file and opens it (mode: draw when a device
// is given, information only without one). A nonzero answer (an error, or
// -44 for a file to be drawn as a raster picture) has closed the filter.
// The services' pen is reset afterwards. Answers Open's answer.
int RunImportFilter(DeviceCONTEXT* device, int kind, const char* path, std::FILE* stream, int reserved);
// Opens the path for reading; when that fails and a search directory is set,
// the directory followed by the path's last part, whose name then replaces
// *path. Null when neither opens.
std::FILE* OpenImportFile(std::string* path);

// The picture mapped onto the rectangle (inclusive corners), through the
// caller's point transform when one is given. -1 when the file does not
// open, else the filter's or the raster reader's answer.
int DrawImportedPicture(DeviceCONTEXT* device, const RECT* rect, int kind, const char* path,
                        const FixedXFORM* xf);
// The picture tiled over box in cells of w by h from (ox, oy), shifted by
// rowOffset and colOffset (as DrawPictureFill). Answers Open's answer.
int DrawImportedPictureFill(DeviceCONTEXT* device, const RECT* box, int ox, int oy, int w, int h, int rowOffset,
                            int colOffset, int kind, const char* path);
// The picture fitted into the rectangle keeping its proportions, centred on
// a white background.
int DrawImportedPictureFitted(DeviceCONTEXT* device, const RECT* rect, int kind, const char* path);

// The description of a vector picture for GetPictureFileInfo: the filter is
// run for information only; 0 with type 0x10000, the box's size in screen
// pixels (its length in the filter's units at the screen's resolution, plus
// one) and the filter's two extra values, or the filter's error (1 without a module).
struct PictureINFO;
int GetFilterPictureInfo(PictureINFO* info, std::FILE* stream, const char* path, int kind);

// Plays a Windows metafile held in memory (a filter's preview) onto the box
// (the filter's units, through the device's transform) of the device the
// filter draws on; nothing without a window device.
void PlayFilterMetafile(const std::uint8_t* data, std::size_t size, const RECT& box);

// The resident filter's record (null when none), its kind (-1 when none)
// and how many times a filter was brought in (tests see reuse).
ImportFILTER* CurrentImportFilter();
int ResidentFilterKind();
int FilterLoadCount();
// The services' pen: width in device units and colour.
std::int32_t FilterPenWidth();
std::uint32_t FilterPenColour();
// The services' table, as handed to every filter.
const FilterSERVICES* FilterServices();
// Test entry: closes nothing, forgets the resident filter, the services'
// device and pen, and frees the per-file data cache.
void ResetVectorImport();

// The per-file data cache of the filters: up to 256 entries, each keyed by
// a file's name, DOS time and length, with a zero-filled data area of the
// size asked at creation. Answers the entry's data (null when the cache is
// full or the size differs from the entry's).
void* LookupFilterData(const char* name, DWORD dosTime, DWORD length, DWORD dataSize);
void FreeFilterData();
