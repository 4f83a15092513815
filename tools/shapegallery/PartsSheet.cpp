// The sheet of adjustable shape parts: every member in the proportions the
// editor gives a new one, in rows of ten, the last rows turned and leaned.
#include "tools/shapegallery/PartsSheet.h"

#include <memory>
#include <vector>

#include "shapes/parts/ExtrudedParts.h"
#include "shapes/parts/PartFrame.h"

namespace {

constexpr int kColumns = 10;
constexpr int kCell = 110;

constexpr int StoredColour(int red, int green, int blue) { return red | green << 8 | blue << 16; }

std::unique_ptr<DrawOBJ> Member(int n, int column, int row, double angle) {
  const int x = 10 + column * kCell + 14, y = 10 + row * kCell + 18;
  const POINT at{x, y};
  std::unique_ptr<DrawOBJ> part(CreateDrawPart(PartCode(n), &at)->AsDrawObject());
  part->DragHandle(4, (kCell - 30) * 8, (kCell - 46) * 8, 0);
  if (auto* pie = dynamic_cast<DrawPART_13*>(part.get())) pie->EndAng = 2.2;
  if (n >= 156) {
    // Tip below and to the left, outside the body.
    auto* s = dynamic_cast<PartSHAPE*>(part.get());
    s->Param[0] = -50 * 8;
    s->Param[1] = 40 * 8;
  }
  part->PenColor = StoredColour(0x20, 0x20, 0x70);
  part->PenLineType = 2;
  part->BrushColor1 = StoredColour(0xF0, 0xC0, 0x40);
  part->BrushColor2 = StoredColour(0x40, 0x60, 0xE0);
  if (angle != 0.0) part->RotateAboutCenter(angle, 0.0);
  return part;
}

}  // namespace

int PartsSheetHeight() { return 20 + 8 * kCell; }
int PartsSheetWidth() { return 20 + kColumns * kCell; }

int DrawPartsSheet(DeviceCONTEXT* device) {
  int drawn = 0;
  for (int i = 0; i < 55; ++i) {
    auto part = Member(kPartNumbers[i], i % kColumns, i / kColumns, 0.0);
    part->Draw(device, 0, 0);
    ++drawn;
  }
  // Two rows of members turned by 30 degrees, every third member.
  for (int i = 0, k = 0; i < 55; i += 3, ++k) {
    auto part = Member(kPartNumbers[i], k % kColumns, 6 + k / kColumns, 0.52);
    part->Draw(device, 0, 0);
    ++drawn;
  }
  return drawn;
}
