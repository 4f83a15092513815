// Services of graphic import that start-up, the start-up picture window and
// the player call and whose owner is still to come: metafiles give no mask
// until the metafile players provide it. Sounds, CD audio and the media
// errors are the media device layer's (media/MediaDevice.h), animations its
// animation operations (media/AnimMedia.h); picture files are described and
// drawn by the raster import (media/import/RasterImport.h).
#pragma once

#include "media/AnimMedia.h"
#include "media/MediaDevice.h"
#include "media/import/RasterImport.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win32/Types.h"

class WinDC;

// ---- graphic import
void DrawMetafileMask(HDC dc, const RECT* rect, int kind, const char* file);
