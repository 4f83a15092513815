// Pages whose nodes cover one another, painted with the parts under later
// opaque images left out and painted again with every node composed whole:
// the screen image must come out the same, whatever covers what, in which
// state, over whichever part of the window.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "player/PageEntry.h"
#include "player/PagePaint.h"
#include "player/PictureCache.h"
#include "shapes/FillRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/RoundShapes.h"
#include "tests/media/import/PictureFixtures.h"
#include "tests/player/PlayViewFixture.h"
#include "tests/support/TitleWriter.h"

using namespace qztest;

namespace {

constexpr int kWidth = 800, kHeight = 600;

// What lies over the page's backdrop, drawn after the nodes under it.
enum class COVER {
  kRect,              // a gradient rectangle, its mask drawn on one rectangle
  kRectWithPen,       // the same with a wide outline
  kEllipse,           // a gradient ellipse: a mask with holes at its corners
  kAppearingWipe,     // coming in by a region transition, half way
  kAppearingPieces,   // coming in piece by piece, half way
  kDisappearing,      // going by a region transition, half way
  kFlashHidden,       // hidden by a flash
  kFlashInverted,     // inverted by a flash
  kStraight,          // a solid fill, drawn straight into the page
  kButton,            // a push button
  kTwinkle,           // with twinkle marks at two corners
};

struct CASE {
  const char* what;
  COVER cover;
};

constexpr CASE kCases[] = {
    {"rectangle", COVER::kRect},
    {"rectangle with a wide outline", COVER::kRectWithPen},
    {"ellipse", COVER::kEllipse},
    {"appearing by a wipe", COVER::kAppearingWipe},
    {"appearing piece by piece", COVER::kAppearingPieces},
    {"disappearing by a wipe", COVER::kDisappearing},
    {"flash hidden", COVER::kFlashHidden},
    {"flash inverted", COVER::kFlashInverted},
    {"drawn straight", COVER::kStraight},
    {"button", COVER::kButton},
    {"twinkling", COVER::kTwinkle},
};

// The whole window, a part away from its corner wide enough for covers to
// be cut out, and a band too narrow for that.
constexpr RECT kRepaints[] = {{0, 0, kWidth, kHeight}, {37, 23, 731, 571}, {101, 77, 650, 141}};

class PageOcclusionTEST : public PlayViewFIXTURE {
 protected:
  int width = 0;  // of the screen image, in pixels

  void TearDown() override {
    SetPaintOcclusion(1);
    PlayViewFIXTURE::TearDown();
  }

  std::unique_ptr<VelmoraDoc> WideDoc() {
    auto doc = NewDoc();
    WindowSTYLE* ws = doc->m_pTitleScript->WindowsStyle.get();
    ws->InitCX = kWidth;
    ws->InitCY = kHeight;
    return doc;
  }

  static ObjectNODE* AddShape(PageNODE* page, const char* name, int classCode, ShapeRECT* shape, int colour1,
                              int colour2, int fill) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = name;
    node->m_nClassCode = static_cast<WORD>(classCode);
    shape->BrushColor1 = colour1;
    shape->BrushColor2 = colour2;
    shape->PenLineType = 0;
    if (shape->Fill) shape->Fill->Type = fill;
    node->SetObject(shape);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    return node;
  }
  static ObjectNODE* AddRect(PageNODE* page, const char* name, RECT b, int c1, int c2, int fill = FILL_LINEAR) {
    return AddShape(page, name, CLS_SHAPERECT, new ShapeRECT(b.left, b.top, b.right, b.bottom), c1, c2, fill);
  }
  static ObjectNODE* AddEllipse(PageNODE* page, const char* name, RECT b, int c1, int c2,
                                int fill = FILL_LINEAR) {
    return AddShape(page, name, CLS_SHAPEELLIPSE, new ShapeELLIPSE(b.left, b.top, b.right, b.bottom), c1, c2, fill);
  }

  // A page of a full-window gradient backdrop, nodes under the cover (one
  // wholly, one in part), the cover of the kind, and a node over it.
  // Answers the cover's object.
  ObjectNODE* CoveredPage(PageNODE* page, COVER kind) {
    page->GetPageScript()->EnterOption = EO_TOGETHER;
    AddRect(page, "backdrop", RECT{0, 0, kWidth - 1, kHeight - 1}, 0x203040, 0xC0D0E0);
    AddEllipse(page, "under", RECT{300, 250, 380, 320}, 0x00A000, 0xF0F000, FILL_RADIAL);
    AddRect(page, "astride", RECT{20, 450, 200, 590}, 0xA00000, 0x00F0F0, FILL_PATTERN);
    const RECT box{60, 80, 700, 500};
    ObjectNODE* cover = nullptr;
    switch (kind) {
      case COVER::kEllipse:
        cover = AddEllipse(page, "cover", RECT{10, 10, 790, 590}, 0x800080, 0x10E0A0);
        break;
      case COVER::kStraight:
        cover = AddRect(page, "cover", box, 0x4060A0, 0x4060A0, FILL_SOLID);
        break;
      case COVER::kButton: {
        auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
        node->m_strName = "cover";
        node->m_nClassCode = static_cast<WORD>(CLS_SHAPEBUTTON);
        auto* button = new ShapeBUTTON(box.left, box.top, box.right, box.bottom);
        button->Caption = "";
        node->SetObject(button);
        if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
        cover = node;
        break;
      }
      default:
        cover = AddRect(page, "cover", box, 0x4060A0, 0xE0A060);
        break;
    }
    if (kind == COVER::kRectWithPen) {
      auto* shape = static_cast<ShapeRECT*>(cover->GetObject());
      shape->PenLineType = 2;
      shape->PenColor = 0x0000FF;
    }
    if (kind == COVER::kAppearingWipe || kind == COVER::kAppearingPieces) {
      EnterOf(cover)->Mode = kind == COVER::kAppearingWipe ? 2 : 29;
      EnterOf(cover)->During = 10;
    }
    AddEllipse(page, "over", RECT{640, 480, 780, 590}, 0xF08000, 0x0000F0, FILL_RADIAL);
    return cover;
  }

  // Puts the cover's node in the state of the kind, once playing.
  void SetState(ObjectNODE* cover, COVER kind) {
    PlayNODE* node = view->FindPlayNode(cover, 1);
    ASSERT_NE(node, nullptr);
    switch (kind) {
      case COVER::kAppearingWipe:
      case COVER::kAppearingPieces:
        ASSERT_EQ(node->m_nState, PS_APPEARING);
        break;
      case COVER::kDisappearing:
        cover->GetObjectScript()->ExitScript->Mode = 2;
        node->m_nState = PS_DISAPPEARING;
        node->m_nStart = view->GetPlayTime() - 500;
        node->m_nDuration = 1000;
        break;
      case COVER::kFlashHidden: node->m_nFlags |= PN_FLASH_HIDDEN; break;
      case COVER::kFlashInverted: node->m_nFlags |= PN_FLASH_INVERTED; break;
      case COVER::kStraight: ASSERT_NE(node->m_nFlags & PN_DRAW_STRAIGHT, 0u); break;
      case COVER::kTwinkle:
        node->m_nFlags |= PN_TWINKLE;
        node->m_nTwinkleCorner = 2;
        node->m_nTwinkleStep = 3;
        node->m_nTwinkleColor = 0x00FFFF;
        break;
      default: ASSERT_EQ(node->m_nState, PS_HOLDING); break;
    }
  }

  // The screen image (its spare row and column too) after composing r into
  // it from a known colour, with covered parts left out or not.
  std::vector<std::uint32_t> Paint(const RECT& r, int occlusion) {
    BITMAP bm{};
    EXPECT_TRUE(GetObjectA(view->m_hScreenImage, sizeof bm, &bm));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    width = bm.bmWidth;
    HDC screen = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(screen, view->m_hScreenImage);
    HBRUSH brush = CreateSolidBrush(RGB(0x5A, 0x3C, 0x1E));
    RECT all{0, 0, bm.bmWidth, bm.bmHeight};
    FillRect(screen, &all, brush);
    DeleteObject(brush);
    SelectObject(screen, old);
    DeleteDC(screen);
    SetPaintOcclusion(occlusion);
    HDC dc = ::GetDC(hwnd);
    view->PaintRect(dc, r);
    ::ReleaseDC(hwnd, dc);
    SetPaintOcclusion(1);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bm.bmWidthBytes / 4) * bm.bmHeight);
    const LONG bytes = static_cast<LONG>(pixels.size() * 4);
    EXPECT_EQ(GetBitmapBits(view->m_hScreenImage, bytes, pixels.data()), bytes);
    for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }

  // The screen image after composing r into it over what earlier paints
  // left there.
  std::vector<std::uint32_t> PaintOver(const RECT& r) {
    HDC dc = ::GetDC(hwnd);
    view->PaintRect(dc, r);
    ::ReleaseDC(hwnd, dc);
    BITMAP bm{};
    EXPECT_TRUE(GetObjectA(view->m_hScreenImage, sizeof bm, &bm));
    width = bm.bmWidth;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bm.bmWidthBytes / 4) * bm.bmHeight);
    const LONG bytes = static_cast<LONG>(pixels.size() * 4);
    EXPECT_EQ(GetBitmapBits(view->m_hScreenImage, bytes, pixels.data()), bytes);
    for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }

  // Paints each of the repaint rectangles both ways and compares.
  void ExpectSameAsComposedWhole(const char* what) {
    for (const RECT& r : kRepaints) {
      const std::vector<std::uint32_t> left = Paint(r, 1), whole = Paint(r, 0);
      ASSERT_EQ(left.size(), whole.size());
      std::size_t first = 0, differ = 0;
      for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != whole[i] && !differ++) first = i;
      EXPECT_EQ(differ, 0u) << what << ", repainting " << r.left << "," << r.top << "-" << r.right << ","
                            << r.bottom << ": first at " << first % width << "," << first / width << " is "
                            << std::hex << left[first] << " instead of " << whole[first];
    }
  }
};

TEST_F(PageOcclusionTEST, CoveredPartsLeftOutChangeNoPixel) {
  for (const CASE& k : kCases) {
    SCOPED_TRACE(k.what);
    auto doc = WideDoc();
    ObjectNODE* cover = CoveredPage(AddLoadedPage(*doc, "P", 0x00FF00), k.cover);
    Play(std::move(doc));
    TickAfter(k.cover == COVER::kAppearingWipe || k.cover == COVER::kAppearingPieces ? 500 : 40);
    SetState(cover, k.cover);
    ExpectSameAsComposedWhole(k.what);
    view->DestroyWindow();
    view = nullptr;
  }
}

// The page's colour is left out where a backdrop drawn straight paints the
// page over, and only there: solid rectangles over the whole page, at
// places away from the corner in eighths of a pixel, without an outline,
// with a thin one and the widest, one of a few pixels, and backdrops whose colour does not simply cover (an
// inverting write, a turned rectangle, an ellipse, a flash) over a page of
// another colour, painted with and without the parts left out.
TEST_F(PageOcclusionTEST, ThePageColourShowsWhereASolidBackdropDoesNotPaint) {
  struct BACKDROP {
    const char* what;
    int left, top, right, bottom;  // eighths of a pixel
    int pen;                       // line type
    int writeMode;
    double angle;
    bool ellipse, flash;
  };
  const BACKDROP backdrops[] = {
      {"whole page", 0, 0, (kWidth - 1) * 8, (kHeight - 1) * 8, 0, 3, 0, false, false},
      {"away from the corner, thin pen", 83, 45, 6021, 4333, 1, 3, 0, false, false},
      {"widest pen", 163, 61, 5603, 4411, 5, 3, 0, false, false},
      {"no pen, odd eighths", 75, 77, 6155, 4701, 0, 3, 0, false, false},
      {"a few pixels", 4003, 3001, 4029, 3019, 2, 3, 0, false, false},
      {"inverting write", 0, 0, (kWidth - 1) * 8, (kHeight - 1) * 8, 0, 6, 0, false, false},
      {"turned", 800, 800, 5600, 4000, 0, 3, 0.3, false, false},
      {"ellipse", 0, 0, (kWidth - 1) * 8, (kHeight - 1) * 8, 0, 3, 0, true, false},
      {"flash inverted", 0, 0, (kWidth - 1) * 8, (kHeight - 1) * 8, 0, 3, 0, false, true},
  };
  for (const BACKDROP& b : backdrops) {
    SCOPED_TRACE(b.what);
    auto doc = WideDoc();
    PageNODE* page = AddLoadedPage(*doc, "P", 0x00FF00);
    page->GetPageScript()->EnterOption = EO_TOGETHER;
    ShapeRECT* shape = b.ellipse ? new ShapeELLIPSE(0, 0, 1, 1) : new ShapeRECT(0, 0, 1, 1);
    ObjectNODE* backdrop = AddShape(page, "backdrop", b.ellipse ? static_cast<int>(CLS_SHAPEELLIPSE) : static_cast<int>(CLS_SHAPERECT), shape, 0x4060A0,
                                    0x4060A0, FILL_SOLID);
    shape->_Left = b.left, shape->_Top = b.top, shape->_Right = b.right, shape->_Bottom = b.bottom;
    shape->PenLineType = b.pen;
    shape->PenColor = 0x102030;
    shape->Fill->WriteMode = b.writeMode;
    shape->Angle = b.angle;
    AddEllipse(page, "over", RECT{300, 250, 380, 320}, 0x00A000, 0xF0F000, FILL_RADIAL);
    Play(std::move(doc));
    TickAfter(40);
    if (b.flash) view->FindPlayNode(backdrop, 1)->m_nFlags |= PN_FLASH_INVERTED;
    ExpectSameAsComposedWhole(b.what);
    view->DestroyWindow();
    view = nullptr;
  }
}

// Covers must leave alone what they do not cover: the backdrop shows in
// the corners of an ellipse; where the ellipse stands, its own colour.
TEST_F(PageOcclusionTEST, TheBackdropShowsAroundACoverWithHoles) {
  auto doc = WideDoc();
  PageNODE* page = AddLoadedPage(*doc, "P");
  page->GetPageScript()->EnterOption = EO_TOGETHER;
  AddRect(page, "backdrop", RECT{0, 0, kWidth - 1, kHeight - 1}, 0xFF00FF, 0xFF00FF);
  AddEllipse(page, "round", RECT{10, 10, 790, 590}, 0x00FF00, 0x00FF00);
  Play(std::move(doc));
  TickAfter(40);
  const std::vector<std::uint32_t> pixels = Paint(RECT{0, 0, kWidth, kHeight}, 1);
  auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; };
  EXPECT_EQ(at(400, 300), 0x00FF00u);
  EXPECT_EQ(at(30, 30), 0xFF00FFu) << "outside the ellipse, inside its box";
  EXPECT_EQ(at(770, 570), 0xFF00FFu);
  EXPECT_EQ(at(400, 15), 0x00FF00u);
  EXPECT_EQ(at(3, 3), 0xFF00FFu);
}

// What a cover's mask gives is kept from one paint to the next. A cover
// whose bitmaps are made again in another shape at the same place (its
// corners rounded off, or another object put in its place) must be read
// again, and a new bitmap may get the handle of a deleted one: the new
// pixels are put in the old bitmaps here, so that the handles surely stay.
// Taken as it was, the square cover would leave out the backdrop and the
// node under it where the rounded corners now show them.
TEST_F(PageOcclusionTEST, ACoverMadeAgainInAnotherShapeIsReadAgain) {
  enum class REMAKE { kRounded, kReplaced };
  const struct {
    const char* what;
    REMAKE remake;
  } kRemakes[] = {{"corners rounded", REMAKE::kRounded}, {"another object in its place", REMAKE::kReplaced}};
  const RECT box{60, 80, 700, 500};
  auto shape = [&](std::int32_t round) {
    auto* r = new ShapeRoundRECT(box.left, box.top, box.right, box.bottom);
    r->_Round = round;
    r->BrushColor1 = 0x4060A0;
    r->BrushColor2 = 0xE0A060;
    r->PenLineType = 0;
    r->Fill->Type = FILL_LINEAR;
    return r;
  };
  // Copies the pixels of a new bitmap into an old one of its size and
  // deletes the new one.
  auto intoOld = [](HBITMAP fresh, HBITMAP old) {
    BITMAP a{}, b{};
    ASSERT_TRUE(GetObjectA(fresh, sizeof a, &a) && GetObjectA(old, sizeof b, &b));
    ASSERT_TRUE(a.bmWidth == b.bmWidth && a.bmHeight == b.bmHeight && a.bmBitsPixel == b.bmBitsPixel);
    const LONG size = GetBitmapBits(fresh, 0, nullptr);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(size));
    ASSERT_EQ(GetBitmapBits(fresh, size, bits.data()), size);
    ASSERT_EQ(SetBitmapBits(old, static_cast<DWORD>(size), bits.data()), size);
    DeleteObject(fresh);
  };
  for (const auto& k : kRemakes) {
    SCOPED_TRACE(k.what);
    auto doc = WideDoc();
    PageNODE* page = AddLoadedPage(*doc, "P", 0x00FF00);
    page->GetPageScript()->EnterOption = EO_TOGETHER;
    AddRect(page, "backdrop", RECT{0, 0, kWidth - 1, kHeight - 1}, 0x203040, 0xC0D0E0);
    AddEllipse(page, "under", RECT{64, 84, 110, 120}, 0x00A000, 0xF0F000, FILL_RADIAL);
    auto* cover = static_cast<ObjectNODE*>(page->AddNewChild());
    cover->m_strName = "cover";
    cover->m_nClassCode = static_cast<WORD>(CLS_SHAPEROUNDRECT);
    cover->SetObject(shape(0));
    Play(std::move(doc));
    TickAfter(40);
    PlayNODE* node = view->FindPlayNode(cover, 1);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->m_nState, PS_HOLDING);
    ExpectSameAsComposedWhole("square");
    DrawOBJ* object = node->GetDrawObject();
    const RECT before = DrawObjectBoundRect(object);
    // The old bitmaps are taken from the object so that they outlive it.
    const HBITMAP mask = object->MaskBitmap, image = object->ImageBitmap;
    ASSERT_TRUE(mask && image);
    object->MaskBitmap = object->ImageBitmap = nullptr;
    if (k.remake == REMAKE::kRounded) {
      static_cast<ShapeRoundRECT*>(object)->_Round = 400 * 8;
    } else {
      delete object;
      node->m_pCopy->SetObject(shape(400 * 8));
      object = node->GetDrawObject();
    }
    view->LoadNodeImages(node, 0);
    ASSERT_TRUE(object->MaskBitmap && object->ImageBitmap);
    intoOld(object->MaskBitmap, mask);
    intoOld(object->ImageBitmap, image);
    object->MaskBitmap = mask;
    object->ImageBitmap = image;
    const RECT after = DrawObjectBoundRect(object);
    ASSERT_TRUE(EqualRect(&before, &after)) << "the cover stays in its place";
    const std::vector<std::uint32_t> pixels = Paint(RECT{0, 0, kWidth, kHeight}, 1);
    EXPECT_NE(pixels[static_cast<std::size_t>(82) * width + 62], 0u)
        << "the backdrop shows in a rounded corner, not the image's black";
    ExpectSameAsComposedWhole(k.what);
    view->DestroyWindow();
    view = nullptr;
  }
}

// Pictures come from the picture cache and are never taken as covers: an
// opaque one wide over the backdrop and a keyed one over it, with a cached
// shape between them, from a title written with its pictures.
TEST_F(PageOcclusionTEST, PicturesOverTheBackdropComposeTheSame) {
  const std::string folder = MakeTempFolder("occlusion");
  std::filesystem::create_directory(folder + "/pics");
  ASSERT_TRUE(Convert({"-size", "320x400", "xc:red", "-size", "320x400", "xc:blue", "+append", "-type", "TrueColor",
                       folder + "/pics/wide.bmp"}));
  ASSERT_TRUE(Convert({"-size", "600x100", "xc:lime", "-fill", "red", "-draw", "rectangle 0,0 299,99", "-type",
                       "TrueColor", "-orient", "TopLeft", folder + "/pics/key.tga"}));
  auto doc = WideDoc();
  doc->m_pTitleScript->ImageDir = "pics";
  PageNODE* page = AddLoadedPage(*doc, "P", 0x00FF00);
  page->GetPageScript()->EnterOption = EO_TOGETHER;
  AddRect(page, "backdrop", RECT{0, 0, kWidth - 1, kHeight - 1}, 0x203040, 0xC0D0E0);
  auto picture = [&](const char* file, RECT box) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = file;
    node->m_nClassCode = static_cast<WORD>(CLS_SHAPEIMAGE);
    auto* image = new ShapeIMAGE(box.left, box.top, box.right, box.bottom);
    image->FileName = file;
    node->SetObject(image);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    return image;
  };
  picture("wide.bmp", RECT{60, 80, 700, 480});
  AddEllipse(page, "between", RECT{200, 150, 400, 300}, 0x800080, 0x10E0A0);
  ShapeIMAGE* keyed = picture("key.tga", RECT{90, 300, 690, 400});
  keyed->Transparent = 1;
  keyed->TransColor = 0x00FF00;
  PlayViewFIXTURE::WriteAndPlay(*doc, folder);
  TickAfter(500);
  const std::vector<std::uint32_t> pixels = Paint(RECT{0, 0, kWidth, kHeight}, 1);
  auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; };
  ASSERT_EQ(at(100, 100), 0xFF0000u) << "the picture's red half";
  ASSERT_EQ(at(600, 200), 0x0000FFu) << "its blue half";
  ExpectSameAsComposedWhole("pictures");
  std::filesystem::remove_all(folder);
}

// A page entering over the saved screen of the page before: the saved
// screen goes down at the new page's layer, over whatever the layers under
// it drew, and the new page's objects over it.
TEST_F(PageOcclusionTEST, APageEnteringOverTheSavedScreenComposesTheSame) {
  auto doc = WideDoc();
  PageNODE* a = AddLoadedPage(*doc, "A", 0x00FF00);
  a->GetPageScript()->EnterOption = EO_TOGETHER;
  AddRect(a, "backdrop", RECT{0, 0, kWidth - 1, kHeight - 1}, 0x203040, 0xC0D0E0);
  AddRect(a, "old", RECT{300, 200, 500, 400}, 0xA00000, 0x00F0F0);
  PageNODE* b = AddLoadedPage(*doc, "B", 0x00FF00);
  b->GetPageScript()->Background = 1;
  b->GetPageScript()->EnterOption = EO_TOGETHER;
  AddRect(b, "wide", RECT{20, 30, 780, 330}, 0x4060A0, 0xE0A060);
  ObjectNODE* late = AddEllipse(b, "late", RECT{100, 100, 300, 500}, 0x800080, 0x10E0A0);
  EnterOf(late)->StartTime = 10;
  Play(std::move(doc));
  TickAfter(40);
  view->EnterPage(b, 0, 1, nullptr, nullptr, 0, nullptr, nullptr);
  TickAfter(100);
  ASSERT_NE(view->m_pEntering, nullptr);
  ASSERT_NE(view->m_pEntering->m_hSavedScreen, nullptr);
  ExpectSameAsComposedWhole("entering over the saved screen");
  TickAfter(1500);
  EXPECT_EQ(view->m_pEntering, nullptr);
  ExpectSameAsComposedWhole("entered");
}

}  // namespace

// A page over a backdrop repainted where its nodes changed, as the player
// repaints damage: the screen image keeps the backdrop between paints and
// draws it again only where nodes drew or draw, and must come out as the
// whole page composed afresh; a repaint within an area composed before, of
// nodes unchanged since, draws nothing. Nodes moved (the old and the new
// place repainted apart), hidden, shown, covered, made again in place; the
// backdrop itself made again in another colour; repaints of a part away
// from the corner, of nothing changed, of a part away from what changed, at
// the corners and edges and partly outside the window. Every kind of
// backdrop: a gradient, solid rectangles (over the window, with an outline,
// away from its corner), pictures from a BMP file (at natural size,
// stretched) and none but the window's colour.
TEST_F(PageOcclusionTEST, RepaintsOverTheKeptBackdropShowTheWholePage) {
  enum class BACK { kGradient, kSolid, kSolidWithPen, kSolidAway, kPicture, kStretchedPicture, kNone };
  const struct {
    const char* what;
    BACK kind;
    bool keptWhole;  // kept through a repaint of the whole window
  } kBackdrops[] = {
      {"gradient", BACK::kGradient, true},
      {"solid", BACK::kSolid, true},
      {"solid with an outline", BACK::kSolidWithPen, true},
      {"solid, away from the corner", BACK::kSolidAway, false},
      {"picture at natural size", BACK::kPicture, true},
      {"stretched picture", BACK::kStretchedPicture, true},
      {"the window's colour alone", BACK::kNone, false},
  };
  const std::string folder = MakeTempFolder("kept-backdrop");
  std::filesystem::create_directory(folder + "/pics");
  // Colour changing across and down, and a grid whose lines show a shift.
  ASSERT_TRUE(Convert({"-size", "800x600", "gradient:#E02040-#2040E0", "-fill", "black", "-draw",
                       "path 'M 0,100 L 800,100 M 0,401 L 800,401 M 137,0 L 137,600 M 650,0 L 650,600'", "-type",
                       "TrueColor", folder + "/pics/page.bmp"}));
  ASSERT_TRUE(Convert({"-size", "203x151", "gradient:#20E040-#C02080", "-fill", "black", "-draw",
                       "rectangle 50,30 52,120", "-type", "TrueColor", folder + "/pics/small.bmp"}));
  for (const auto& kind : kBackdrops) {
    SCOPED_TRACE(kind.what);
    auto doc = WideDoc();
    doc->m_pTitleScript->MainDir = folder.c_str();
    doc->m_pTitleScript->ImageDir = "pics";
    doc->m_pTitleScript->WindowsStyle->DefBackColor = 0x3070B0;
    PageNODE* page = AddLoadedPage(*doc, "P", 0x00FF00);
    page->GetPageScript()->EnterOption = EO_TOGETHER;
    ObjectNODE* backdrop = nullptr;
    switch (kind.kind) {
      case BACK::kGradient:
        backdrop = AddRect(page, "backdrop", RECT{0, 0, kWidth - 1, kHeight - 1}, 0x203040, 0xC0D0E0);
        break;
      case BACK::kSolid:
      case BACK::kSolidWithPen:
        backdrop = AddRect(page, "backdrop", RECT{0, 0, kWidth - 1, kHeight - 1}, 0x203040, 0x203040, FILL_SOLID);
        break;
      case BACK::kSolidAway:
        backdrop = AddRect(page, "backdrop", RECT{13, 9, 791, 597}, 0x203040, 0x203040, FILL_SOLID);
        break;
      case BACK::kPicture:
      case BACK::kStretchedPicture: {
        const bool natural = kind.kind == BACK::kPicture;
        backdrop = static_cast<ObjectNODE*>(page->AddNewChild());
        backdrop->m_strName = "backdrop";
        backdrop->m_nClassCode = static_cast<WORD>(CLS_SHAPEIMAGE);
        auto* image = new ShapeIMAGE(0, 0, kWidth, kHeight);
        image->FileName = natural ? "page.bmp" : "small.bmp";
        image->DispAttr = natural ? 0 : 1;
        backdrop->SetObject(image);
        if (!backdrop->GetObjectScript()) backdrop->SetObjectScript(new ObjectSCRIPT);
        break;
      }
      case BACK::kNone:
        break;
    }
    if (kind.kind == BACK::kSolidWithPen || kind.kind == BACK::kSolidAway) {
      auto* shape = static_cast<ShapeRECT*>(backdrop->GetObject());
      shape->PenLineType = kind.kind == BACK::kSolidWithPen ? 4 : 1;
      shape->PenColor = 0xE0E000;
    }
    ObjectNODE* mover = AddEllipse(page, "mover", RECT{100, 100, 260, 220}, 0x00A000, 0xF0F000, FILL_RADIAL);
    AddRect(page, "square", RECT{200, 150, 420, 330}, 0xA00000, 0x00F0F0, FILL_PATTERN);
    AddEllipse(page, "over", RECT{380, 300, 620, 480}, 0xF08000, 0x0000F0);
    // Drawn straight, shown only by the last steps: a paint always draws it
    // again.
    ObjectNODE* solid = AddRect(page, "solid", RECT{560, 40, 700, 120}, 0x8000A0, 0x8000A0, FILL_SOLID);
    Play(std::move(doc));
    TickAfter(40);
    PlayNODE* moving = view->FindPlayNode(mover, 1);
    PlayNODE* back = backdrop ? view->FindPlayNode(backdrop, 1) : nullptr;
    PlayNODE* straight = view->FindPlayNode(solid, 1);
    ASSERT_TRUE(moving && straight && (back || !backdrop));
    ASSERT_NE(straight->m_nFlags & PN_DRAW_STRAIGHT, 0u);
    straight->m_nFlags &= ~PN_SHOWN;
    if (back && back->GetClassCode() == CLS_PICTURE_OBJECT) {
      auto* picture = static_cast<ShapeIMAGE*>(back->GetDrawObject());
      ASSERT_TRUE(picture->Image && picture->Image->m_hImage) << "the picture is not shown";
    }
    const RECT whole{0, 0, kWidth, kHeight};
    // Each step changes the page, then repaints the rectangles it damaged.
    const struct {
      const char* what;
      std::function<std::vector<RECT>()> change;
      bool drawsNothing = false;  // the screen image is left untouched
    } steps[] = {
        {"nothing changed", [&] { return std::vector<RECT>{whole}; }, true},
        {"moved right and down",
         [&] {
           const RECT was = GetNodeUpdateRect(moving);
           moving->GetDrawObject()->Offset(2000, 1440);
           return std::vector<RECT>{was, GetNodeUpdateRect(moving)};
         }},
        {"moved back, the new place repainted first",
         [&] {
           const RECT was = GetNodeUpdateRect(moving);
           moving->GetDrawObject()->Offset(-2000, -1440);
           return std::vector<RECT>{GetNodeUpdateRect(moving), was};
         }},
        {"made again in another colour where it is",
         [&] {
           auto* shape = static_cast<ShapeRECT*>(moving->GetDrawObject());
           shape->BrushColor1 = 0x0000C0;
           shape->BrushColor2 = 0xC000C0;
           view->LoadNodeImages(moving, 0);
           return std::vector<RECT>{whole};
         }},
        {"moved under the square",
         [&] {
           const RECT was = GetNodeUpdateRect(moving);
           moving->GetDrawObject()->Offset(800, 400);
           return std::vector<RECT>{was, GetNodeUpdateRect(moving)};
         }},
        {"hidden",
         [&] {
           moving->m_nFlags &= ~PN_SHOWN;
           return std::vector<RECT>{GetNodeUpdateRect(moving)};
         }},
        {"shown again, a part repainted", [&] {
           moving->m_nFlags |= PN_SHOWN;
           return std::vector<RECT>{RECT{37, 23, 731, 571}};
         }},
        {"moved across the top left corner",
         [&] {
           const RECT was = GetNodeUpdateRect(moving);
           moving->GetDrawObject()->Offset(-2000, -1500);
           return std::vector<RECT>{was, GetNodeUpdateRect(moving)};
         }},
        {"moved across the bottom right corner, a part across the old place repainted first",
         [&] {
           const RECT was = GetNodeUpdateRect(moving);
           moving->GetDrawObject()->Offset(6000, 4536);
           return std::vector<RECT>{RECT{-60, -50, 40, 300}, was, GetNodeUpdateRect(moving)};
         }},
        {"nothing changed, the corners, the edges and parts outside repainted",
         [&] {
           return std::vector<RECT>{RECT{0, 0, 50, 40},     RECT{750, 560, 800, 600}, RECT{-20, 290, 800, 311},
                                    RECT{790, -5, 830, 605}, RECT{0, 599, 800, 650},  RECT{0, 0, 1, 600}};
         },
         true},
        {"the backdrop made again",
         [&] {
           if (!back) return std::vector<RECT>{RECT{101, 77, 650, 141}, whole};
           if (back->GetClassCode() == CLS_PICTURE_OBJECT) {
             // Its cached image written again, in place.
             HDC dc = CreateCompatibleDC(nullptr);
             HGDIOBJ old = SelectObject(dc, static_cast<ShapeIMAGE*>(back->GetDrawObject())->Image->m_hImage);
             HBRUSH brush = CreateSolidBrush(RGB(0x10, 0xC0, 0x30));
             const RECT spot{90, 60, 130, 180};
             FillRect(dc, &spot, brush);
             DeleteObject(brush);
             SelectObject(dc, old);
             DeleteDC(dc);
           } else {
             static_cast<ShapeRECT*>(back->GetDrawObject())->BrushColor1 = 0x600000;
             if (!(back->m_nFlags & PN_DRAW_STRAIGHT)) view->LoadNodeImages(back, 0);
           }
           return std::vector<RECT>{RECT{101, 77, 650, 141}, whole};
         }},
        {"nothing changed, parts across each other repainted",
         [&] { return std::vector<RECT>{RECT{37, 23, 731, 571}, RECT{5, 300, 795, 420}}; }, true},
        {"the backdrop's outline in another colour, a picture moved a pixel right",
         [&] {
           if (back && back->GetClassCode() == CLS_PICTURE_OBJECT) {
             back->GetDrawObject()->Offset(8, 0);
           } else if (back) {
             static_cast<ShapeRECT*>(back->GetDrawObject())->PenColor = 0x00E0E0;
             if (!(back->m_nFlags & PN_DRAW_STRAIGHT)) view->LoadNodeImages(back, 0);
           }
           return std::vector<RECT>{RECT{0, 0, 90, 600}, whole};
         }},
        {"hidden, a part away from it repainted first",
         [&] {
           moving->m_nFlags &= ~PN_SHOWN;
           return std::vector<RECT>{RECT{600, 0, 800, 90}, GetNodeUpdateRect(moving)};
         }},
        {"a rectangle drawn straight shown over it",
         [&] {
           straight->m_nFlags |= PN_SHOWN;
           return std::vector<RECT>{GetNodeUpdateRect(straight)};
         }},
        {"the rectangle drawn straight moved left and down, across the edge",
         [&] {
           const RECT was = GetNodeUpdateRect(straight);
           straight->GetDrawObject()->Offset(-4700, 4000);
           return std::vector<RECT>{was, GetNodeUpdateRect(straight)};
         }},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      PaintOver(whole);  // the screen image keeps the backdrop from here
      const std::uint64_t before = GdiBitmapWriteStamp(view->m_hScreenImage);
      std::vector<std::uint32_t> shown;
      for (const RECT& r : step.change()) shown = PaintOver(r);
      EXPECT_EQ(GdiBitmapWriteStamp(view->m_hScreenImage) == before, step.drawsNothing && kind.keptWhole);
      const std::vector<std::uint32_t> fresh = Paint(whole, 0);
      ASSERT_EQ(shown.size(), fresh.size());
      std::size_t first = 0, differ = 0;
      // Only the page's window is composed; the screen image beyond it
      // holds what the fixture put there.
      for (std::size_t i = 0; i < shown.size(); ++i)
        if (static_cast<int>(i % width) < kWidth && static_cast<int>(i / width) < kHeight &&
            shown[i] != fresh[i] && !differ++)
          first = i;
      EXPECT_EQ(differ, 0u) << "first at " << first % width << "," << first / width << " is " << std::hex
                            << shown[first] << " instead of " << fresh[first];
    }
    view->DestroyWindow();
    view = nullptr;
  }
  std::filesystem::remove_all(folder);
}

// What painting keeps between paints is made with the view, before the
// title-wide script can take all the memory there is: the first paint of
// a title that did needs none for it (with a menu bar and a 500 MB limit,
// a cache made at that paint ended the player before its window showed).
TEST_F(PageOcclusionTEST, ThePaintCacheIsMadeWithTheView) {
  auto doc = WideDoc();
  AddLoadedPage(*doc, "P", 0x00FF00);
  Make(std::move(doc));
  EXPECT_NE(view->m_pPaintCache, nullptr);
}
