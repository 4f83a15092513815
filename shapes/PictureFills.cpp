#include "shapes/PictureFills.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "media/import/RasterImport.h"
#include "media/import/VectorImport.h"
#include "render/DeviceContext.h"
#include "shapes/FillRecords.h"

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

// The fills noted as failed, and how many PictureFillNOTES are alive.
std::vector<const FillSTRUCT*> g_failedFills;
int g_noteTakers = 0;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A part made of dots alone ("..", "...") climbs out of its folder.
bool ClimbsOut(const char* part, std::size_t n) {
  if (n < 2) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (part[i] != '.') return false;
  return true;
}

// The painter's box is in device pixels; the picture hosts place their tiles
// in the device's logical units (the tile size is a logical length), so the
// box goes back through the device's mapping first.
RECT LogicalBoxOf(const DeviceCONTEXT* device, const RECT& box) {
  POINT corners[2] = {{box.left - device->originX, box.top - device->originY},
                      {box.right - device->originX, box.bottom - device->originY}};
  device->DPtoLP(corners, 2);
  return RECT{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
              std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
}

}  // namespace

const char* GetPictureFillFolder() { return Folder().c_str(); }

void ResetPictureFills() { Folder().clear(); }

bool PictureFillPath(const char* name, char* out, std::size_t outSize) {
  if (name == nullptr || *name == 0 || out == nullptr || outSize == 0) return false;
  if (IsSeparator(name[0]) || std::strchr(name, ':') != nullptr) return false;
  const char* part = name;
  for (const char* p = name;; ++p) {
    if (*p == 0 || IsSeparator(*p)) {
      if (ClimbsOut(part, static_cast<std::size_t>(p - part))) return false;
      if (*p == 0) break;
      part = p + 1;
    }
  }
  // An empty folder still gives the leading backslash: the picture search
  // then looks the name up in the title's picture folder.
  std::string joined = Folder();
  if (joined.empty() || joined.back() != '\\') joined += '\\';
  joined += name;
  if (joined.size() >= outSize) return false;
  std::memcpy(out, joined.c_str(), joined.size() + 1);
  return true;
}

void PaintPictureFill(DeviceCONTEXT* device, DWORD, DWORD, FillSTRUCT* fill, const RECT* box, const RECT*) {
  // Room for the folder, a backslash, the name and the end: the path is never
  // cut, however deep the title lies.
  std::vector<char> path(Folder().size() + (fill->Name ? std::strlen(fill->Name) : 0) + 2);
  if (!PictureFillPath(fill->Name, path.data(), path.size())) return;
  // A damaged file may hold another object where the cell belongs.
  const auto* cell = dynamic_cast<const GraphFillCELL*>(fill->Cell.p);
  int ox = 0, oy = 0, w = 0, h = 0, rowOffset = 0, colOffset = 0;
  if (cell != nullptr) {
    ox = cell->OX;
    oy = cell->OY;
    w = cell->W;
    h = cell->H;
    rowOffset = cell->RowOffset;
    colOffset = cell->ColOffset;
  }
  const RECT logical = LogicalBoxOf(device, *box);
  const int result =
      fill->ImageType < 0x10000
          ? DrawPictureFill(device, &logical, ox, oy, w, h, rowOffset, colOffset, fill->ImageType, path.data())
          : DrawImportedPictureFill(device, &logical, ox, oy, w, h, rowOffset, colOffset, fill->ImageType,
                                    path.data());
  if (result != 0 && g_noteTakers > 0) g_failedFills.push_back(fill);
}

PictureFillNOTES::PictureFillNOTES() {
  if (g_noteTakers++ == 0) g_failedFills.clear();
}

PictureFillNOTES::~PictureFillNOTES() {
  if (--g_noteTakers == 0) g_failedFills.clear();
}

bool PictureFillNOTES::Any() const { return !g_failedFills.empty(); }

bool PictureFillNOTES::Failed(const FillSTRUCT* fill) {
  return fill && std::find(g_failedFills.begin(), g_failedFills.end(), fill) != g_failedFills.end();
}
