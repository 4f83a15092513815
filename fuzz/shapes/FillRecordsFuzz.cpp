// Fuzzes fill records read from a title file: the first byte picks the class
// (cell, stop or fill) and the version, the rest is the body. A loaded fill is
// copied, its stops walked and stored again as the painters and the writer do.
#include <cstdint>
#include <memory>

#include "platform/afx/Exception.h"
#include "shapes/FillRecords.h"
#include "shapes/ShapeClasses.h"
#include "title/TitleArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterShapeClasses();
    return true;
  }();
  (void)registered;
  if (size < 1) return 0;
  int code = CLS_GRAPHFILLCELL + data[0] % 3;
  DWORD version = (data[0] & 0x80) ? kTitleVersion : 0x10006 + (data[0] & 0x3F);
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
  if (auto* fill = dynamic_cast<FillSTRUCT*>(object.get())) {
    unsigned level = 0;
    for (int i = 0; i < fill->GetStopCount(); ++i)
      if (const CustomColorStruct* stop = fill->GetStop(i)) level += stop->Color;
    std::unique_ptr<FillSTRUCT> copy(CloneFillAsSolid(fill));
    MemoryTitleSTREAM out;
    TitleARCHIVE store(&out, 1, version);
    copy->Serialize(store);
    (void)level;
  }
  return 0;
}
