// The software GDI: device contexts over window surfaces and bitmaps,
// objects, raster operations, bitmaps, regions, palettes, rectangles, fonts
// and text.
#pragma once

#include "platform/gdi/Blit.h"
#include "platform/gdi/Clip.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Lines.h"
#include "platform/gdi/Palettes.h"
#include "platform/gdi/Paths.h"
#include "platform/gdi/PlgBlt.h"
#include "platform/gdi/Rect.h"
#include "platform/gdi/Regions.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/TextOut.h"
#include "platform/gdi/Transforms.h"
#include "platform/gdi/WideText.h"
