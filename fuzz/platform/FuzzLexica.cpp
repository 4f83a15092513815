// Resource-library images: the directory reader, then every resource
// through the calls that read it (texts, bitmaps, cursors, dialogs).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Kernel.h"
#include "platform/lexica/DialogTemplate.h"
#include "platform/lexica/Resources.h"

// Walks the entries the loaded image reports and sends each to the call for its type. An image the
// loader rejects ends the run early, with nothing to free.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<BYTE> image(data, data + size);
  HMODULE h = qz::LoadResourceModuleImage(std::move(image), "fuzz.dll");
  if (!h) return 0;
  const ResourceLibrary* lib = qz::ResourcesOf(h);
  for (const HRSRC__& e : lib->Entries()) {
    // MAKEINTRESOURCEA keeps only the low 16 bits, so id 0x10005 would ask for resource 5 instead.
    if (e.id > 0xFFFF || e.id == 0) continue;
    switch (e.type) {
      case 6: {
        char buf[64];
        LoadStringA(h, e.id, buf, sizeof buf);
        break;
      }
      case 2:
        // The caller owns a bitmap from LoadBitmapA and must delete it, while a cursor from
        // LoadCursorA is shared and is not destroyed.
        if (HBITMAP bm = LoadBitmapA(h, MAKEINTRESOURCEA(e.id))) DeleteObject(bm);
        break;
      case 1:
        LoadCursorA(h, MAKEINTRESOURCEA(e.id));
        break;
      case 5: {
        DialogTemplate t;
        qz::ParseDialogTemplate(e.data, e.size, t, nullptr);
        break;
      }
      default:
        break;
    }
  }
  qz::ResetResourceCaches();
  FreeLibrary(h);
  return 0;
}
