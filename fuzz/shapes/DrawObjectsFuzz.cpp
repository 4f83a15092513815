// Fuzzes drawing objects read from a title file: the first byte picks the
// class (rectangle or group) and the archive version, the rest is the body.
// A loaded object is measured, hit-tested, moved, turned, copied and stored
// again, as the player and the editor do.
#include <cstdint>
#include <memory>

#include "platform/afx/Exception.h"
#include "shapes/DrawOBJ.h"
#include "shapes/ShapeClasses.h"
#include "title/TitleArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterShapeClasses();
    return true;
  }();
  (void)registered;
  if (size < 1) return 0;
  const int code = (data[0] & 1) ? 301 : CLS_SHAPERECT;
  const DWORD versions[] = {0x10003, 0x10004, 0x10008, 0x1001F, 0x10020, 0x1002F, 0x10030, kTitleVersion};
  const DWORD version = versions[(data[0] >> 1) % 8];
  std::unique_ptr<ScriptBASE> object(CreateTitleObject(code));
  if (!object) return 0;
  MemoryTitleSTREAM in(data + 1, size - 1);
  TitleARCHIVE ar(&in, 0, version);
  try {
    object->Serialize(ar);
  } catch (TitleLoadERROR&) {
    return 0;
  } catch (CException* e) {
    e->Delete();
    return 0;
  }
  DrawOBJ* shape = object->AsDrawObject();
  if (!shape) return 0;
  (void)shape->GetBoundRect();
  (void)shape->GetRect();
  (void)shape->TouchesRect(RECT{0, 0, 8, 8});
  (void)shape->InsideRect(RECT{-0x8000, -0x8000, 0x8000, 0x8000});
  (void)shape->GetPenWidth();
  (void)shape->GetFill();
  shape->Offset(80, -80);
  shape->Rotate(0, 0, 0.5, 0.25, 0);
  shape->RotateAboutCenter(0.1, 0.0);
  (void)shape->TouchesRect(RECT{80, 80, 88, 88});
  (void)shape->GetBoundRect();
  std::unique_ptr<ScriptBASE> copy(CreateTitleObject(code));
  if (copy) copy->Assign(object.get());
  try {
    MemoryTitleSTREAM out;
    TitleARCHIVE store(&out, 1, kTitleVersion);
    object->Serialize(store);
  } catch (TitleLoadERROR&) {
  }
  return 0;
}
