// Registration of the drawing-object family's title classes with the title
// object factory. Start-up calls RegisterShapeClasses once, before the first
// title is read (the libraries are static, so nothing registers itself).
#pragma once

void RegisterShapeClasses();
