// Fuzzes the adjustable shape parts read from a title file: the first byte
// picks the member, the second the archive version, the rest is the body. A
// loaded part is drawn (both passes), ghosted, bounded, hit-tested, its
// handles dragged and its box scaled, as the player and the editor do.
#include <cstdint>
#include <memory>

#include "platform/afx/Exception.h"
#include "platform/gdi/Gdi.h"
#include "render/DeviceContext.h"
#include "shapes/DrawOBJ.h"
#include "shapes/ShapeClasses.h"
#include "shapes/parts/PartFrame.h"
#include "title/TitleArchive.h"

namespace {

// Takes every stroke and clip path and paints nothing.
class NullDC : public DeviceCONTEXT {
 public:
  void StrokePolyline(const POINT*, const std::uint8_t*, std::int32_t, std::int32_t, std::uint32_t, int,
                      std::uint32_t, int) override {}
  int PushClipPath(const POINT*, const std::uint8_t*, std::int32_t, std::int32_t, const FixedXFORM*) override {
    return 0;
  }
  void PopClipPath() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterShapeClasses();
    RegisterPartClasses();
    return true;
  }();
  (void)registered;
  if (size < 2) return 0;
  const int code = PartCode(kPartNumbers[data[0] % 55]);
  const DWORD versions[] = {0x10003, 0x10004, 0x10008, 0x1001F, 0x10020, 0x1002F, 0x10030, kTitleVersion};
  const DWORD version = versions[data[1] % 8];
  std::unique_ptr<ScriptBASE> object(CreateTitleObject(code));
  if (!object) return 0;
  MemoryTitleSTREAM in(data + 2, size - 2);
  TitleARCHIVE ar(&in, 0, version);
  try {
    object->Serialize(ar);
  } catch (TitleLoadERROR&) {
    return 0;
  } catch (CException* e) {
    e->Delete();
    return 0;
  }
  DrawOBJ* part = object->AsDrawObject();
  if (!part) return 0;
  NullDC dc;
  part->Draw(&dc, 0, 0);
  part->Draw(&dc, 1, 0);
  (void)part->GetBoundRect();
  (void)part->TouchesRect(RECT{0, 0, 8, 8});
  (void)part->TouchesRect(RECT{-800, 400, -792, 408});
  part->DrawMoveGhost(&dc, 16, -16, 1, 3);
  const int handles = part->GetHandleCount(0);
  POINT points[16];
  if (handles > 0 && handles <= 16) part->GetHandles(1, handles, points, 0);
  for (int h = 1; h <= handles; ++h) {
    std::int32_t dx = 40, dy = -24;
    part->ConstrainHandle(h, dx, dy);
    part->DrawResizeGhost(&dc, h, dx, dy, 0);
    part->DragHandle(h, dx, dy, 0);
  }
  part->ScaleAbout(0, 0, 3, 2, 2, 3);
  part->RotateAboutCenter(0.3, 0.1);
  part->Draw(&dc, 0, 0);
  (void)part->GetBoundRect();
  HBITMAP mask = nullptr, image = nullptr;
  if (part->RenderMaskBitmaps(&mask, &image, 0)) {
    DeleteObject(mask);
    DeleteObject(image);
  }
  return 0;
}
