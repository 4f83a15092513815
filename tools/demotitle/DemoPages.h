// Pieces the demo's page files share (defined in demotitle.cpp).
#pragma once

#include <string>

#include "title/PageTree.h"
#include "title/VelmoraDoc.h"

// A shape that enters at start (tenths of a second) through a transition of
// the given mode over during tenths; a rectangle with outline pen width
// class 0 (none) to 5.
ObjectNODE* AddShape(PageNODE* page, const char* name, int classCode, ScriptBASE* shape, int start, int mode,
                     int during);
ObjectNODE* AddRect(PageNODE* page, const char* name, RECT box, int colour, int outline, int start, int mode,
                    int during);

// A heading bar: a text frame filled with fillRgb (0xRRGGBB) and outlined,
// its text in white, centred both ways; it enters like AddShape's shapes.
ObjectNODE* AddHeading(PageNODE* page, const char* name, RECT box, int fillRgb, const char16_t* text, int size,
                       int start, int mode, int during);

// The title's picture folder "image" beside the title file, made when missing.
std::string DemoPictureFolder(const char* titlePath);

// A top page of the tour whose objects come together: caption = name, the
// space key back to "Welcome"; with holdTime (tenths) it is held that long,
// and with next it then links on to that page.
PageNODE* AddTourPage(VelmoraDoc& doc, const char* name, int backColor, int holdTime, const char* next);
