// The media and import services that start-up, the start-up picture window
// and the player call, in one include: sounds, CD audio and the media errors
// are the media device layer's (media/MediaDevice.h), animations its
// animation operations (media/AnimMedia.h); picture files, metafile masks
// included, are described and drawn by the picture import
// (media/import/RasterImport.h).
#pragma once

#include "media/AnimMedia.h"
#include "media/MediaDevice.h"
#include "media/import/RasterImport.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win32/Types.h"

class WinDC;
