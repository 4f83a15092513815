#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/backend/PlatformModule.h"
#include "platform/codecs/PostScript.h"
#include "platform/codecs/PostScriptModule.h"

namespace {

const PostScriptFUNCS* Interpreter() {
  static const PostScriptFUNCS* funcs = LoadModuleTable<PostScriptFUNCS>(
      kPostScriptModule, "QzGhostscript", "PostScript interpreter", "PostScript pictures show their placeholder");
  return funcs;
}

}  // namespace

int RenderPostScriptMemory(const std::uint8_t* program, std::size_t size, const double box[4], int width,
                           int height, CodecIMAGE& out, std::uint64_t maxPixels) {
  if (!program || !box || width <= 0 || height <= 0) return kPostScriptFailed;
  if (width > 65535 || height > 65535 || static_cast<std::uint64_t>(width) * height > maxPixels)
    return kPostScriptTooLarge;
  const double boxWidth = box[2] - box[0], boxHeight = box[3] - box[1];
  if (!(boxWidth > 0 && boxHeight > 0 && std::isfinite(boxWidth) && std::isfinite(boxHeight)))
    return kPostScriptFailed;
  const PostScriptFUNCS* gs = Interpreter();
  if (!gs) return kPostScriptMissing;
  // The program is placed as an encapsulated picture: its bounding box's
  // corner on the page's, its showpage ignored, and after it whatever it
  // left on the operand and dictionary stacks dropped and its state undone;
  // then the page is shown once.
  char head[512];
  std::snprintf(head, sizeof head,
                "/QzEpsState save def /QzDictCount countdictstack def /QzOpCount count 1 sub def "
                "userdict begin /showpage {} def 0 setgray 0 setlinecap 1 setlinewidth 0 setlinejoin "
                "10 setmiterlimit [] 0 setdash newpath %.6f %.6f translate\n%%%%BeginDocument: picture\n",
                -box[0], -box[1]);
  static const char kTail[] =
      "\n%%EndDocument\ncount QzOpCount sub {pop} repeat countdictstack QzDictCount sub {end} repeat "
      "QzEpsState restore showpage\n";
  std::string text;
  std::vector<unsigned char> rgb;
  try {
    text.reserve(size + sizeof head + sizeof kTail);
    text.append(head);
    text.append(reinterpret_cast<const char*>(program), size);
    text.append(kTail);
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    out.pixels.resize(rgb.size());
  } catch (const std::bad_alloc&) {
    return kPostScriptNoMemory;
  }
  const double xDpi = width * 72.0 / boxWidth, yDpi = height * 72.0 / boxHeight;
  if (gs->render(text.data(), text.size(), width, height, xDpi, yDpi, rgb.data()) != 0) return kPostScriptFailed;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    out.pixels[i] = rgb[i + 2];
    out.pixels[i + 1] = rgb[i + 1];
    out.pixels[i + 2] = rgb[i];
  }
  out.width = width;
  out.height = height;
  out.channels = kCodecBgr;
  out.xResolution = static_cast<int>(std::lround(xDpi));
  out.yResolution = static_cast<int>(std::lround(yDpi));
  return 0;
}
