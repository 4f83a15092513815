// Fuzzes the art-text record: the first byte picks the archive version (with
// or without the options word), the rest is the record after the box rows.
// A loaded object is then measured, fitted and bounded as editing and
// painting would.
#include <cstdint>
#include <vector>

#include "shapes/ShapeClasses.h"
#include "text/layout/ArtText.h"
#include "text/layout/TextFrame.h"
#include "title/TitleArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static bool registered = false;
  if (!registered) {
    RegisterShapeClasses();
    RegisterTextClasses();
    registered = true;
  }
  const DWORD version = (data[0] & 1) ? kTitleVersion : 0x10020;
  try {
    MemoryTitleSTREAM in(data + 1, size - 1);
    TitleARCHIVE ar(&in, 0, version);
    GraphTEXT art;
    art.Serialize(ar);
    std::vector<ArtPOSITION> positions(static_cast<std::size_t>(art.Count));
    art.MeasureRun(art.Size, art.Spacing, positions.data());
    art.GetBoundRect();
    std::int32_t dx = 16, dy = -16;
    art.ConstrainHandle(1 + data[0] % 4, dx, dy);
    art.AdjustSpacingToBox();
    art.FitWidthScale();
    art.ScaleAbout(0, 0, 3, 2, 2, 3);
    art.GetBoundRect();
  } catch (const TitleLoadERROR&) {
  } catch (int) {
  }
  return 0;
}
