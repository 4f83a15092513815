// Services of later subsystems that start-up and the start-up picture window
// call. Each has its declared interface here and the least body that lets
// start-up go on until its own subsystem provides it.
#pragma once

#include "platform/win32/Types.h"

class CWnd;
class VelmoraDoc;

// ---- streaming-media library: runclip/RunClip.h; COM: platform/mediagraph/MediaGraph.h
// ---- media playback and graphic import: media/PendingMedia.h
// ---- picture cache: player/PictureCache.h

// ---- text engine
// The font table (text/SystemFontTable.cpp).
void InitFontTable();
void FreeFontTable();
// The layout-line store and the text defaults: text/layout/LayoutLines.h,
// text/formats/TextDefaults.h.
