/*
 * Hands each class code range of the drawing objects to the factory that makes them; the round
 * shapes need two ranges, 305 to 306 and 308 to 309, because CreateRoundShape makes nothing for
 * 307.
 */
#include "shapes/ShapeClasses.h"

#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "shapes/LineShapes.h"
#include "shapes/MediaObjects.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/RoundShapes.h"

void RegisterShapeClasses() {
  RegisterFillClasses();
  RegisterDrawObjectClasses();
  RegisterTitleClasses(CLS_SHAPELINE, CLS_SHAPEPOLYLINE, &CreateLineShape);
  RegisterTitleClasses(CLS_SHAPEROUNDRECT, CLS_SHAPEPIE, &CreateRoundShape);
  RegisterTitleClasses(CLS_SHAPEPOLYGON, CLS_SHAPEPOLYGON, &CreateLineShape);
  RegisterTitleClasses(CLS_SHAPEELLIPSE, CLS_SHAPEARC, &CreateRoundShape);
  RegisterMediaObjectClasses();
  RegisterPageMediaObjectClasses();
}
