// The drawing-object calls of painting, page entry and the pointer test, in
// a unit of their own that sees the drawing objects but not the title's
// response classes.
#include "player/PagePaint.h"
#include "render/WinDC.h"
#include "shapes/DrawOBJ.h"
#include "shapes/Geometry.h"
#include "shapes/OutlinePaint.h"

void SetPaintDocument(VelmoraDoc* doc) { SetDrawingDocument(doc); }

void DrawObjectAt(DrawOBJ* object, WinDC* target, int dx, int dy) {
  if (!object) return;
  std::int32_t ox = dx * 8, oy = dy * 8;
  if (ox || oy) object->Offset(ox, oy);
  SetMinPenWidth(1);
  object->Draw(target, 0, 1);
  if (ox || oy) object->Offset(-ox, -oy);
}

HBITMAP ObjectImageBitmap(DrawOBJ* object) { return object ? object->ImageBitmap : nullptr; }
HBITMAP ObjectMaskBitmap(DrawOBJ* object) { return object ? object->MaskBitmap : nullptr; }

void RenderObjectBitmaps(DrawOBJ* object, VelmoraDoc* doc) {
  if (!object) return;
  SetDrawingDocument(doc);
  SetMinPenWidth(1);
  object->DropCachedBitmaps();
  object->RenderMaskBitmaps(&object->MaskBitmap, &object->ImageBitmap, 1);
  SetDrawingDocument(nullptr);
}

int ObjectTouchesClientPoint(DrawOBJ* object, POINT client) {
  if (!object) return 0;
  POINT p{client.x * 8, client.y * 8};
  POINT centre = object->GetCenter();
  UnrotatePoints(centre.x, centre.y, object->Angle, object->LeanAng, &p, 1);
  return object->TouchesRect(RECT{p.x, p.y, p.x + 8, p.y + 8}) ? 1 : 0;
}
