// The picture cache: decoded pictures and animation frames kept as
// screen-format DIB sections with an optional one-bit mask, shared by use
// count and found by file name, size and colour key. Two process-wide
// caches exist, one of picture and button images and one of the first frames
// of animations and videos. Also the blitting toolkit through which cached
// pictures are drawn.
#pragma once

#include "media/import/RasterImport.h"
#include "platform/afx/String.h"
#include "platform/gdi/GdiTypes.h"
#include <memory>

#include "platform/win32/Types.h"
#include "title/VirLIST.h"

class DeviceCONTEXT;
class WinDC;

// Pictures drawn by the vector import filters.
inline bool IsVectorPictureKind(int kind) { return kind >= kFirstFilterKind && kind <= kFirstFilterKind + 3; }
// Metafiles and vector pictures have no background of their own: they are
// drawn through their mask whether or not the picture is transparent.
inline bool PictureHasOwnMask(int kind) { return kind == kWmfKind || kind == kEmfKind || IsVectorPictureKind(kind); }

// The picture drawn into the device over `whole` (logical units): at its
// natural size fitted, else stretched. A vector picture's rectangle is
// mapped onto the pixels that are shown (a bitmap's spare last row and
// column never are), so that lines along its edges stay in sight. Answers
// the import layer's result: 0 when the picture was drawn.
int DrawPictureOver(DeviceCONTEXT* device, const RECT& whole, bool natural, int kind, const char* path);

class VelmoraDoc;

// A picture drawn from its file each time it is painted (DrawImageFile into
// the bitmap selected into target's DC, over rect, cut to the DC's clip),
// through a kept copy of a part of the picture drawn at rect's size: the
// part that lies on that bitmap, all of the picture when it fits the bound,
// and, when the picture moved since (a move, a sliding transition), a part
// reaching ahead of the move. Painted again at that size wherever the part
// needed lies within the copy (the steps of a transition, repaints beside a
// moving object, the steps of a move or a slide) it is copied from there
// instead of being decoded again. A part is kept only where the picture
// covers all of it (drawn on white and on black it is the same) and while
// all the kept parts hold at most kShownPicturePixels, the least recently
// painted going first; any other picture is drawn from its file as before.
// A picture whose size changes from step to step (squeezed) is drawn from
// its file once at each size. Where the DC's clip leaves nothing of its
// bitmap nothing is drawn and 0 answered; otherwise answers what
// DrawImageFile answers.
// NaturalPicturePart keeps its parts under the same bound.
constexpr std::int64_t kShownPicturePixels = 2560000;
int DrawShownPicture(WinDC* target, const RECT& rect, VelmoraDoc* document, const char* fileName, bool natural);
// The pixels the kept parts hold, and how many times a part was made
// (drawn from its file to be kept).
std::int64_t ShownPicturePixels();
int ShownPictureMakes();
// Whether parts are kept (they are unless turned off): off, every painting
// draws the picture from its file, as it is without the kept parts.
void KeepShownPictures(bool keep);

class ImageBuffNODE : public ListNODE {
 public:
  ImageBuffNODE();
  ~ImageBuffNODE() override;
  ListNODE* Clone() override { return nullptr; }

  void AddRef() { ++m_nUseCount; }
  // The node stays where it is; only ImageBuffLIST::FreeUnused frees it.
  void Release() { --m_nUseCount; }
  // Decodes the file into the bitmaps; a file the import layer cannot
  // describe or draw, or whose bitmap cannot be made, becomes the 31 x 32
  // placeholder picture. 0 when not even that could be made (the node is
  // left as it was).
  int Render();
  // Whether the node holds the picture at its natural size (a metafile or
  // vector drawing larger than the screen only as far as a screen shows it).
  bool IsNaturalSize() const {
    return m_bNaturalCut || (m_nWidth == m_nNaturalWidth && m_nHeight == m_nNaturalHeight);
  }

  CString m_strFile;
  int m_nKind = -1;      // picture format number, or the animation kind of a frame; -1 placeholder
  int m_nNaturalWidth = 0;
  int m_nNaturalHeight = 0;
  int m_nWidth = 0;      // size held; the natural size when the request was not positive
  int m_nHeight = 0;
  bool m_bNaturalCut = false;  // a natural-size metafile or drawing held only as far as the screen
  // The placeholder of a failure that may not recur (a run stopped for
  // time, memory short): the cache does not answer it to a later request.
  bool m_bPassing = false;
  // A node of a natural-size picture's part (see NaturalPicturePart): the
  // picture pixel its bitmap starts at.
  bool m_bPart = false;
  POINT m_ptPart{0, 0};
  LONG m_nColorKey = -1;
  HBITMAP m_hImage = nullptr;   // one pixel larger than m_nWidth x m_nHeight
  HBITMAP m_hMask = nullptr;    // white (1) where transparent, black (0) where the picture is
  HPALETTE m_hPalette = nullptr;
  DWORD m_nLoadTime = 0;
  int m_nUseCount = 0;
  int m_nLastFrame = 0;         // frames: number of frames of the file minus 1
  COLORREF m_nMainColor = 0;    // frames: the most frequent colour

 private:
  int RenderPlaceholder(bool passing = false);
  void TakeBitmaps(HBITMAP image, HBITMAP mask);
};

// The part of a natural-size picture, whose cached node holds only its top
// left part, that shows within `shown` (device pixels; the picture's top
// left corner at `corner`), decoded from its file with the cached node's
// colour key: a node of its own, placed at *at. Null when nothing of it
// shows or it cannot be made. A larger part of the picture, image and mask,
// is kept as DrawShownPicture keeps its parts (all of the picture when it
// fits the bound): a part lying within it is copied from there wherever the
// picture stands.
std::unique_ptr<ImageBuffNODE> NaturalPicturePart(const ImageBuffNODE& cached, POINT corner, const RECT& shown,
                                                  POINT* at);

class ImageBuffLIST : public NodeLIST<ImageBuffNODE> {
 public:
  // The first node of that path (case ignored), size and colour key. A
  // negative width or height asks for the natural size; a key of -1 matches
  // any node.
  ImageBuffNODE* FindImage(const char* path, int width, int height, LONG colorKey) const;
  ImageBuffNODE* FindByName(const char* path) const;
  void AddImage(ImageBuffNODE* node) { Append(node); }
  void RemoveImage(ImageBuffNODE* node) { Detach(node); }
  ImageBuffNODE* DetachByName(const char* path);
  // Unlinks and deletes every node nobody holds.
  void FreeUnused();
  void ReloadAll();
};

// The two process-wide caches; emptied (nodes deleted) by ResetPictureCaches.
ImageBuffLIST& ThePictureCache();
ImageBuffLIST& TheFrameCache();
void ResetPictureCaches();

// A new node (use count 1, in no list) of the picture at that size, or null
// for an unknown picture extension.
ImageBuffNODE* LoadImageBuff(const char* path, int width, int height, LONG colorKey);
// A new node holding frame n of an animation file, or null.
ImageBuffNODE* LoadMediaFrameImage(const char* path, int width, int height, int frame, LONG colorKey);

// A new one-bit mask of the bitmap, one pixel larger than width x height:
// white where its pixels have the colour, black elsewhere.
HBITMAP CreateMaskBitmap(HDC screenDc, HDC memoryDc, HBITMAP bitmap, COLORREF colour);
HBITMAP CreateMaskFromBitmap(HBITMAP bitmap, COLORREF colour);

// The process-wide clip rectangle of BlitClipped (null: none). Set answers
// the previous one.
RECT* SetBlitClipRect(const RECT* rect);
const RECT* GetBlitClipRect();
// One blit: stretched when the sizes differ and stretch is set (not
// clipped); otherwise the smaller size on each axis, cut to the clip
// rectangle.
void BlitClipped(HDC target, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
                 int stretch, DWORD rop);

// Memory DCs that the node painter lends to DrawImageBuff while it draws
// (null: DrawImageBuff makes its own).
void SetImageBuffDCs(HDC imageDc, HDC maskDc);

// Source width or height of DrawImageBuff standing for the node's own.
constexpr int kNodeSize = static_cast<int>(0x80000000u);
// Draws a cached picture: with its mask in three passes when transparent
// (or a metafile), else in one; a tint brush keeps the target wherever the
// brush pattern is set.
void DrawImageBuff(WinDC* target, int x, int y, int w, int h, ImageBuffNODE* node, int transparent, int stretch,
                   HBRUSH tint, int sx, int sy, int sw, int sh);

// Raster operations of the tinted blits.
constexpr DWORD kTintInvertRop = 0xA60706;  // D xor (S and not P)
constexpr DWORD kTintAndRop = 0xA803A9;     // D and (S or P)
constexpr DWORD kTintCopyRop = 0xAC0744;    // S xor (P and (D xor S))
// The bitmap resource of the placeholder picture and its size.
constexpr int kPlaceholderBitmap = 450;
constexpr int kPlaceholderWidth = 31;
constexpr int kPlaceholderHeight = 32;
