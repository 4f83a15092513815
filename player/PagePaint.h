// Page painting: composition of the damaged rectangle in the view's screen
// image (background, frozen picture, shown nodes with their enter and exit
// transitions, page transitions) and one copy to the window. The methods of
// PlayFRAME are in PagePaint.cpp; this header holds the helpers painting
// shares with page entry and the tests.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "player/transitions/PieceList.h"
#include "player/transitions/TransitionTable.h"

class PlayNODE;
class WinDC;
class DrawOBJ;
class VelmoraDoc;

// Raster operations of tinted blits: the fade brush mixes the source into
// the destination.
constexpr DWORD kRopTintCopy = 0xAC0744;
constexpr DWORD kRopTintInvert = 0xA60706;
constexpr DWORD kRopTintAnd = 0xA803A9;
// Inverts the destination where the source is black.
constexpr DWORD kRopInvertWhereBlack = 0x990066;

// The process-wide slots of DrawTransitionPiece: where pieces go, the
// picture (and its mask, or null) they come from, the tint brush or null,
// and the client point of the picture's origin.
void SetBlitCallbackTarget(HDC target, HDC image, HDC mask, HBRUSH tint, int originX, int originY);
// The piece callback of transitions of kind TRK_PIECES: copies the piece
// (x, y, w, h) in client coordinates from the picture, unstretched and cut
// to the blit clip rectangle; with a mask in three passes.
void DrawTransitionPiece(int x, int y, int w, int h);

// The fade brush of a phase 0-6 when fading, else null.
HBRUSH FadeBrushOfPhase(int fade, int phase);

// The step a transition is drawn at: the elapsed time when showing, the
// duration less the elapsed time when hiding (the showing played backwards).
std::int64_t TransitionStep(std::int64_t elapsed, std::int64_t duration, int hide);

// One frame of a transition over the rectangle p: the picture selected into
// pictureDc (origin at p's top-left) is copied to dc where the transition id
// shows it at the step, through the tint brush when given; whole at once for
// kind none or once the step reaches the duration. A region given keeps the
// drawing inside it too.
void DrawTransitionFrame(HDC dc, HDC pictureDc, const RECT& p, int id, int step, int duration, int parameter,
                         HBRUSH tint, HRGN within = nullptr);

// Where the transition id draws its picture at the step, as a new region
// (null: the whole rectangle p).
HRGN TransitionAreaRegion(const RECT& p, int id, int step, int duration, int parameter);

// A new screen-format bitmap of the area's size plus one pixel each way
// holding the screen image at the area's place (white where it has none).
HBITMAP CopyScreenArea(HBITMAP screenImage, const RECT& area);

// One twinkle mark: four lines of a one-pixel pen of the colour; the
// horizontal and vertical arms shrink and the diagonals grow with the step.
void DrawTwinkleStar(HDC dc, const RECT& q, COLORREF colour, int step);

// On (the default), a paint leaves out nodes, or wide parts of them, that
// nodes drawn after them cover with their own opaque images, and copies an
// image whose mask draws on exactly one rectangle of what shows instead of
// masking it; off, every node is composed whole through its mask (the tests
// compare the two).
void SetPaintOcclusion(int on);

// The drawing-object side of painting.
// Draws the object straight into the device moved by (dx, dy) pixels, with
// the minimum pen width 1, and moves it back.
void DrawObjectAt(DrawOBJ* object, WinDC* target, int dx, int dy);
// The object's cached colour image and one-bit mask (null when not made).
// The cached image and (when transparent) mask of a picture node; other
// nodes leave both as they are.
void NodePictureBitmaps(PlayNODE* node, HBITMAP* image, HBITMAP* mask);
HBITMAP ObjectImageBitmap(DrawOBJ* object);
HBITMAP ObjectMaskBitmap(DrawOBJ* object);
// Drops and renders the object's mask and image bitmaps again; of an object
// too large for whole bitmaps, its part around reach (client pixels).
void RenderObjectBitmaps(DrawOBJ* object, VelmoraDoc* doc, const RECT* reach = nullptr);
// Where the object's cached bitmaps start, in client pixels, for its image
// box b.
POINT ObjectBitmapCorner(DrawOBJ* object, const RECT& b);
// 1 when the node's text frame has hot-text records and a hot-text mark in
// its text (its node then gets the hot-text flag).
int TextFrameHasHotText(PlayNODE* node);
// 1 when the one-pixel square at the client point touches the object, its
// rotation and lean undone.
int ObjectTouchesClientPoint(DrawOBJ* object, POINT client);
