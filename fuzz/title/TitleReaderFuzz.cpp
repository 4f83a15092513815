// Fuzzes the title readers: the bytes are a runtime title (".qzr"), opened
// and then loaded page by page, in both page-tree layouts as the header's
// version selects, with the objects of the pages.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/backend/Backend.h"
#include "shapes/ShapeClasses.h"
#include "text/layout/TextFrame.h"
#include "title/TitleMessages.h"
#include "title/VelmoraDoc.h"

namespace {

std::string TempPath() {
  static std::string path = "/tmp/qz_fuzz_title_" + std::to_string(getpid()) + ".qzr";
  return path;
}

int LoadPage(LayoutOBJECT* node, VelmoraDoc::WalkSTATE*, void*) {
  if (node->IsPage()) static_cast<PageNODE*>(node)->LoadContent();
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetBackend(ChooseBackend(true));
  SetTitleMessageHook([](UINT, const char*, UINT) { return 1; });
  // Pages hold drawing objects, text frames and art text: their records are
  // read as the player reads them.
  RegisterShapeClasses();
  RegisterTextClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(TempPath().c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  VelmoraDoc doc;
  if (doc.OpenRuntimeTitle(TempPath().c_str())) doc.WalkTree(&LoadPage, 0, 0);
  return 0;
}
