// Fuzzes object bodies of the archive: the first byte picks a class and a
// version, the rest is its body.
#include <cstdint>
#include <memory>

#include "platform/afx/Exception.h"
#include "title/SettingsScripts.h"
#include "title/TitleArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  int code = 100 + data[0] % 36;
  DWORD version = (data[0] & 0x80) ? 0x10044 : 0x10008 + (data[0] & 0x3F);
  std::unique_ptr<ScriptBASE> object(code == 135 ? new TitleSCRIPT : CreateTitleObject(code));
  if (!object) return 0;
  MemoryTitleSTREAM in(data + 1, size - 1);
  TitleARCHIVE ar(&in, 0, version);
  try {
    object->Serialize(ar);
  } catch (TitleLoadERROR&) {
  } catch (CException* e) {
    e->Delete();
  }
  return 0;
}
