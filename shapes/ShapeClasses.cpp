#include "shapes/ShapeClasses.h"

#include "shapes/FillRecords.h"

void RegisterShapeClasses() { RegisterFillClasses(); }
