// Page painting: composition of the damaged rectangle in the view's screen
// image (background, frozen picture, shown nodes with their enter and exit
// transitions, page transitions) and one copy to the window. The methods of
// PlayFRAME are in PagePaint.cpp; this header holds the helpers painting
// shares with page entry and the tests.
#pragma once

class PlayNODE;

#include "platform/win32/Types.h"

class WinDC;
class DrawOBJ;
class VelmoraDoc;
class PlayNODE;

// Kinds of transitions: what the painters ask of a transition's builder.
enum : int {
  TK_NONE = 0xFF,   // drawn whole at once
  TK_REGION = 1,    // a clip region inside which the picture shows
  TK_PIECES = 2,    // pieces handed to a callback
  TK_PIECE_LIST = 3,
};

// The kind of a transition id. Ids without a builder count as drawn whole
// at once; ids outside 0-87 are taken as id 0.
int TransitionKindOf(int id);

// Builders of kind TK_PIECES hand every area of the picture to show at step
// t of n to the piece callback, in client coordinates.
using PieceCALLBACK = void (*)(int x, int y, int w, int h);
using PieceBUILDER = void (*)(int t, int n, const RECT& rect, int parameter, PieceCALLBACK piece);
// Installs (or with null removes) the piece builder of a transition id.
void SetPieceBuilder(int id, PieceBUILDER builder);
PieceBUILDER PieceBuilderOf(int id);
// Removes every installed piece builder (tests).
void ResetPieceBuilders();
// The region in which the picture shows at step t of n inside the
// rectangle, for a transition of kind TK_REGION; null for the whole
// rectangle. The caller deletes the region.
HRGN BuildTransitionRegion(int id, int t, int n, const RECT& rect, int parameter);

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
// The piece callback of transitions of kind TK_PIECES: copies the piece
// (x, y, w, h) in client coordinates from the picture, unstretched and cut
// to the blit clip rectangle; with a mask in three passes.
void DrawTransitionPiece(int x, int y, int w, int h);

// The fade brush of a phase 0-6 when fading, else null.
HBRUSH FadeBrushOfPhase(int fade, int phase);

// One twinkle mark: four lines of a one-pixel pen of the colour; the
// horizontal and vertical arms shrink and the diagonals grow with the step.
void DrawTwinkleStar(HDC dc, const RECT& q, COLORREF colour, int step);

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
// Drops and renders the object's mask and image bitmaps again.
void RenderObjectBitmaps(DrawOBJ* object, VelmoraDoc* doc);
// 1 when the node's text frame has hot-text records and a hot-text mark in
// its text (its node then gets the hot-text flag).
int TextFrameHasHotText(PlayNODE* node);
// 1 when the one-pixel square at the client point touches the object, its
// rotation and lean undone.
int ObjectTouchesClientPoint(DrawOBJ* object, POINT client);
