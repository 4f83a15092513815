// Picture fills: a picture file tiled over the figure.
#pragma once

#include <cstddef>

#include "platform/win32/Types.h"

struct DeviceCONTEXT;
class FillSTRUCT;

// The folder picture-fill names are joined behind. Nothing sets it, so it
// stays empty and names resolve in the picture search folder of the title.
const char* GetPictureFillFolder();
// Test entry: empties the folder again.
void ResetPictureFills();

// The file of a picture fill named name: the folder and the name joined,
// into out (outSize bytes). A name must stay inside the title's folders: an
// empty name, a drive, a rooted name or a ".." part is refused (false).
bool PictureFillPath(const char* name, char* out, std::size_t outSize);

// Painter of fill type 3. The whole box (device pixels, handed on in the
// device's logical units) goes to the drawing (the clip path keeps it inside
// the figure); failures leave the figure unpainted.
void PaintPictureFill(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                      const RECT* box, const RECT* visible);

// While one of these lives, the fills whose picture could not be drawn (a
// missing file, a kind without reader, a reader error) are noted. An
// object's bitmaps take notes while the image is drawn and then leave such
// a figure out of the mask, so that the figure stays unpainted instead of
// showing the black of the empty image.
class PictureFillNOTES {
 public:
  PictureFillNOTES();
  ~PictureFillNOTES();
  PictureFillNOTES(const PictureFillNOTES&) = delete;
  PictureFillNOTES& operator=(const PictureFillNOTES&) = delete;
  // Whether the fill's picture failed while notes were taken.
  static bool Failed(const FillSTRUCT* fill);
  // Whether any picture failed.
  bool Any() const;
};
