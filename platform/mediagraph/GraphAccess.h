// What the service's own devices (the video devices of the media control
// interface) see of a graph beyond its interfaces.
#pragma once

#include "platform/mediagraph/MediaGraph.h"

// The window of the graph's stock video renderer; none before it has an
// owner, and for graphs without video.
HWND GraphVideoWindowHandle(IGraphBuilder* graph);
// Draws the graph's current frame stretched into the rectangle; false when
// there is no frame.
bool DrawGraphFrame(IGraphBuilder* graph, HDC dc, const RECT& rect);
// Frames per second and frames of the graph's video (0 without video).
double GraphFramesPerSecond(IGraphBuilder* graph);
LONGLONG GraphFrameCount(IGraphBuilder* graph);
// Pictures the graph's video decoder has given since the file was opened (0
// without video).
LONGLONG GraphPicturesDecoded(IGraphBuilder* graph);
