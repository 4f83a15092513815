/*
 * Plays small documents in a player view and checks the composed window pixel by pixel. A test
 * builds a document, sets enter, hold or exit values on its scripts and hands it to Play;
 * TickAfter then moves the clock on, and the delays of successive calls add up. Some tests change
 * a play node's flags or state directly and call RepaintRect, so that one drawing path is seen
 * without waiting for the clock. Script times count tenths of a second and ticks count
 * milliseconds, so a During of 10 is over after 1000 ms. The last test needs no view and drives
 * the piece blitter on its own device contexts.
 */
#include <gtest/gtest.h>

#include "player/PageEntry.h"
#include "player/PagePaint.h"
#include "player/PictureCache.h"
#include "shapes/FillRecords.h"
#include "shapes/RoundShapes.h"
#include "tests/player/PlayViewFixture.h"

using namespace qztest;

namespace {

// Colours whose red and blue are equal, so a probe does not depend on the
// channel order of the colour words.
constexpr std::uint32_t kMagenta = 0xFF00FF;

class PagePaintTEST : public PlayViewFIXTURE {
 protected:
  // The handles stay null unless InstallCheckerBrushes ran, so tests without a fade have nothing
  // to delete here.
  void TearDown() override {
    for (HBRUSH& b : brushes)
      if (b) DeleteObject(b);
    if (checker) DeleteObject(checker);
    PlayViewFIXTURE::TearDown();
  }

  // A page of one blue rectangle (100,100)-(200,200) whose objects come
  // together, each at its own start.
  std::unique_ptr<VelmoraDoc> OneRect(ObjectNODE** object) {
    auto doc = NewDoc();
    PageNODE* page = AddLoadedPage(*doc, "P");
    page->GetPageScript()->EnterOption = EO_TOGETHER;
    *object = AddRectObject(page, "r", RECT{100, 100, 200, 200}, kMagenta);
    return doc;
  }

  // Seven fade brushes that all let every other pixel through.
  void InstallCheckerBrushes() {
    const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    checker = CreateBitmap(8, 8, 1, 1, rows);
    for (int i = 0; i < 7; ++i) {
      brushes[i] = CreatePatternBrush(checker);
      // The host only borrows the brushes; the fixture keeps the handles and deletes them in
      // TearDown.
      ThePlayerHost().fadeBrushes[i] = brushes[i];
    }
  }

  HBRUSH brushes[7] = {};
  HBITMAP checker = nullptr;
};

TEST_F(PagePaintTEST, AFilledRectangleIsComposedIntoTheWindow) {
  ObjectNODE* object = nullptr;
  auto doc = OneRect(&object);
  doc->GetFirstPage()->GetPageScript()->EnterOption = EO_WHOLE_PAGE;
  Play(std::move(doc));
  TickAfter(40);
  // The probes lie three pixels inside the edges and four or five outside, so how the border
  // pixels themselves are rounded does not matter.
  EXPECT_EQ(Pixel(150, 150), kMagenta);
  EXPECT_EQ(Pixel(102, 102), kMagenta);
  EXPECT_EQ(Pixel(197, 197), kMagenta);
  EXPECT_EQ(Pixel(204, 150), kWhite);
  EXPECT_EQ(Pixel(95, 150), kWhite);
  EXPECT_EQ(Pixel(10, 10), kWhite);
}

// An object whose cached image covers the whole repainted area stands in
// for the window's colour; where its mask leaves a hole, or while it is
// still coming in, the window's colour shows, whatever the screen image held.
TEST_F(PagePaintTEST, TheWindowColourShowsWhereNoWholeImageCoversTheArea) {
  enum { kRect, kEllipse, kWiping };
  for (int kind : {kRect, kEllipse, kWiping}) {
    SCOPED_TRACE(kind);
    auto doc = NewDoc();
    PageNODE* page = AddLoadedPage(*doc, "P");
    page->GetPageScript()->EnterOption = EO_TOGETHER;
    auto* object = static_cast<ObjectNODE*>(page->AddNewChild());
    object->m_strName = "cover";
    object->m_nClassCode = static_cast<WORD>(kind == kEllipse ? static_cast<int>(CLS_SHAPEELLIPSE) : static_cast<int>(CLS_SHAPERECT));
    if (!object->GetObjectScript()) object->SetObjectScript(new ObjectSCRIPT);
    ShapeRECT* shape = kind == kEllipse ? new ShapeELLIPSE(-2, -2, 402, 302) : new ShapeRECT(-2, -2, 402, 302);
    // Both gradient colours are equal, so a filled pixel reads kMagenta wherever it lies and the
    // probes need no colour arithmetic.
    shape->BrushColor1 = shape->BrushColor2 = static_cast<int>(kMagenta);
    shape->PenLineType = 0;
    ASSERT_TRUE(shape->Fill);
    shape->Fill->Type = FILL_LINEAR;
    object->SetObject(shape);
    if (kind == kWiping) {
      EnterOf(object)->Mode = 2;
      EnterOf(object)->During = 10;
    }
    Play(std::move(doc));
    TickAfter(kind == kWiping ? 500 : 40);
    PlayNODE* node = view->FindPlayNode(object, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_nState, kind == kWiping ? PS_APPEARING : PS_HOLDING);
    HDC screen = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(screen, view->m_hScreenImage);
    // The ticks have already put the right picture into the screen image. Blackening it first
    // means that a pixel the repaint fails to rebuild reads black, which is neither of the
    // expected colours.
    PatBlt(screen, 0, 0, 400, 300, BLACKNESS);
    // A bitmap can be selected into one device context at a time, so it must be released here
    // before the view draws into it again.
    SelectObject(screen, old);
    DeleteDC(screen);
    view->RepaintRect(RECT{0, 0, 400, 300});
    EXPECT_EQ(Pixel(100, 150), kMagenta);
    EXPECT_EQ(Pixel(1, 1), kind == kEllipse ? kWhite : kMagenta);
    EXPECT_EQ(Pixel(300, 150), kind == kWiping ? kWhite : kMagenta);
    EXPECT_EQ(Pixel(398, 298), kind == kRect ? kMagenta : kWhite);
    // Each round plays a document of its own, so the old window goes first and the pointer is
    // cleared to keep anything from reaching the destroyed view.
    view->DestroyWindow();
    view = nullptr;
  }
}

TEST_F(PagePaintTEST, AnAppearingObjectIsInvisibleBeforeItsStart) {
  ObjectNODE* object = nullptr;
  auto doc = OneRect(&object);
  EnterOf(object)->StartTime = 10;  // one second in
  EnterOf(object)->During = 0;
  Play(std::move(doc));
  TickAfter(500);
  PlayNODE* node = view->FindPlayNode(object, 1);
  ASSERT_NE(node, nullptr);
  // The node is already in the appearing state while it waits; the start time alone keeps it off
  // the window. The second tick brings the clock to 1100 ms, past the start at 1000, and a During
  // of 0 shows the object at once.
  EXPECT_EQ(node->m_nState, PS_APPEARING);
  view->RepaintRect(RECT{0, 0, 400, 300});
  EXPECT_EQ(Pixel(150, 150), kWhite);
  TickAfter(600);
  EXPECT_EQ(Pixel(150, 150), kMagenta);
}

TEST_F(PagePaintTEST, WipeFromTheLeftAtHalfTimeShowsExactlyTheLeftHalf) {
  ObjectNODE* object = nullptr;
  auto doc = OneRect(&object);
  EnterOf(object)->Mode = 2;
  EnterOf(object)->During = 10;
  Play(std::move(doc));
  TickAfter(500);
  // Half of the 100 pixel width is 50, so columns 100 to 149 are drawn and 150 is the first one
  // still white. Three rows are probed to show that the edge is upright over the full height.
  for (int y : {102, 150, 197}) {
    EXPECT_EQ(Pixel(102, y), kMagenta) << y;
    EXPECT_EQ(Pixel(149, y), kMagenta) << y;
    EXPECT_EQ(Pixel(150, y), kWhite) << y;
    EXPECT_EQ(Pixel(197, y), kWhite) << y;
  }
  TickAfter(600);
  EXPECT_EQ(Pixel(197, 150), kMagenta) << "a transition over is drawn whole";
}

TEST_F(PagePaintTEST, AHoldTimeEndsInDisappearing) {
  ObjectNODE* object = nullptr;
  auto doc = OneRect(&object);
  HoldSCRIPT* hold = object->GetObjectScript()->HoldScript.get();
  // LimitTime switches the hold limit on; HoldTime then gives it as 500 ms.
  hold->LimitTime = 1;
  hold->HoldTime = 5;
  object->GetObjectScript()->ExitScript->Mode = 4;  // wipe from the right, played backwards
  object->GetObjectScript()->ExitScript->During = 10;
  Play(std::move(doc));
  TickAfter(40);
  PlayNODE* node = view->FindPlayNode(object, 1);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_nState, PS_HOLDING);
  // The clock stands at 540 ms here, just past the 500 ms hold.
  TickAfter(500);
  EXPECT_EQ(node->m_nState, PS_DISAPPEARING);
  TickAfter(500);
  EXPECT_EQ(Pixel(120, 150), kWhite) << "the left half has gone";
  EXPECT_EQ(Pixel(180, 150), kMagenta);
  // This makes 1560 ms in all, which is past the end of the 1000 ms exit whether it is counted
  // from the end of the hold at 500 ms or from the tick at 540 ms.
  TickAfter(520);
  EXPECT_EQ(node->m_nFlags & PN_SHOWN, 0u);
  EXPECT_EQ(Pixel(180, 150), kWhite);
}

TEST_F(PagePaintTEST, PieceTransitionsCopyTheObjectPieceByPiece) {
  // Rows of a six-row grid: at half time the top three rows are whole and
  // the fourth has not begun.
  ObjectNODE* object = nullptr;
  auto doc = OneRect(&object);
  EnterOf(object)->Mode = 29;
  EnterOf(object)->During = 10;
  Play(std::move(doc));
  TickAfter(500);
  // Six rows over 100 pixels are about 16.7 pixels high. Row 120 falls in the second piece, which
  // is done, and row 180 in the fifth, which has not started.
  EXPECT_EQ(Pixel(150, 120), kMagenta);
  EXPECT_EQ(Pixel(150, 180), kWhite);
}

TEST_F(PagePaintTEST, ADisappearingObjectIsWholeBeforeItsStart) {
  ObjectNODE* object = nullptr;
  auto doc = OneRect(&object);
  object->GetObjectScript()->ExitScript->Mode = 2;
  Play(std::move(doc));
  TickAfter(40);
  PlayNODE* node = view->FindPlayNode(object, 1);
  ASSERT_NE(node, nullptr);
  // The state is set by hand with a start one second ahead of the play clock. Only a repaint
  // follows, no tick, so the node is drawn exactly as set. The probes lie on both sides of the
  // middle, where a wipe already under way would show a gap.
  node->m_nState = PS_DISAPPEARING;
  node->m_nStart = view->GetPlayTime() + 1000;
  node->m_nDuration = 1000;
  view->RepaintRect(RECT{0, 0, 400, 300});
  EXPECT_EQ(Pixel(120, 150), kMagenta);
  EXPECT_EQ(Pixel(180, 150), kMagenta);
}

TEST_F(PagePaintTEST, FadeBrushesServePhasesZeroToSixOnly) {
  InstallCheckerBrushes();
  // The loop runs one step past both ends of the table. Phase 7 is a real phase of a fade but has
  // no brush, and a first argument of 0 gives no brush at any phase.
  for (int phase = -1; phase <= 8; ++phase) {
    HBRUSH want = phase >= 0 && phase < 7 ? brushes[phase] : nullptr;
    EXPECT_EQ(FadeBrushOfPhase(1, phase), want) << phase;
    EXPECT_EQ(FadeBrushOfPhase(0, phase), nullptr) << phase;
  }
}

TEST_F(PagePaintTEST, AFadeMixesUntilItsLastEighth) {
  InstallCheckerBrushes();
  ObjectNODE* object = nullptr;
  auto doc = OneRect(&object);
  EnterOf(object)->Mode = 1;
  EnterOf(object)->Fade = 1;
  EnterOf(object)->During = 8;  // 800 ms: 100 ms a phase
  Play(std::move(doc));
  // 350 ms divided by 100 ms a phase gives phase 3, well away from the borders at 300 and 400 ms.
  TickAfter(350);  // phase 3
  int blue = 0, white = 0;
  // An 8 x 8 block holds 32 pixels of each kind wherever the pattern's origin falls, so the counts
  // do not depend on how the brush is aligned.
  for (int y = 140; y < 148; ++y)
    for (int x = 140; x < 148; ++x) {
      blue += Pixel(x, y) == kMagenta;
      white += Pixel(x, y) == kWhite;
    }
  EXPECT_EQ(blue, 32);
  EXPECT_EQ(white, 32);
  TickAfter(400);  // 750 ms: phase 7 draws without a brush
  for (int y = 140; y < 148; ++y)
    for (int x = 140; x < 148; ++x) ASSERT_EQ(Pixel(x, y), kMagenta) << x << "," << y;
}

TEST_F(PagePaintTEST, InversionInvertsTheObjectOnly) {
  ObjectNODE* object = nullptr;
  Play(OneRect(&object));
  TickAfter(40);
  PlayNODE* node = view->FindPlayNode(object, 1);
  ASSERT_NE(node, nullptr);
  struct {
    const char* what;
    bool straight;
  } cases[] = {{"drawn straight", true}, {"drawn through its bitmaps", false}};
  for (const auto& k : cases) {
    if (k.straight) {
      // This case runs first, before LoadNodeImages has been called here, and so does not depend
      // on cached bitmaps; the second case clears the flag and builds them.
      node->m_nFlags |= PN_DRAW_STRAIGHT;
    } else {
      node->m_nFlags &= ~PN_DRAW_STRAIGHT;
      view->LoadNodeImages(node, 0);
    }
    node->m_nFlags |= PN_FLASH_INVERTED;
    view->RepaintRect(RECT{0, 0, 400, 300});
    // Inverting 0xFF00FF bit by bit gives 0x00FF00. The probe at (250,150) lies outside the object
    // and must keep the page's white.
    EXPECT_EQ(Pixel(150, 150), 0x00FF00u) << k.what;
    EXPECT_EQ(Pixel(250, 150), kWhite) << k.what;
    node->m_nFlags &= ~PN_FLASH_INVERTED;
    // Painting again without the flag must bring the old colour back, which shows that the flash
    // does not remain in the cached image.
    view->RepaintRect(RECT{0, 0, 400, 300});
    EXPECT_EQ(Pixel(150, 150), kMagenta) << k.what;
  }
}

// An object with an image but no mask covers its whole place with the image,
// plainly or through a fade brush.
TEST_F(PagePaintTEST, AnImageWithoutMaskIsCopied) {
  ObjectNODE* object = nullptr;
  Play(OneRect(&object));
  TickAfter(40);
  PlayNODE* node = view->FindPlayNode(object, 1);
  ASSERT_NE(node, nullptr);
  node->m_nFlags &= ~PN_DRAW_STRAIGHT;
  view->LoadNodeImages(node, 0);
  DrawOBJ* drawn = node->GetDrawObject();
  ASSERT_NE(ObjectImageBitmap(drawn), nullptr);
  ASSERT_NE(drawn->MaskBitmap, nullptr);
  DeleteObject(drawn->MaskBitmap);
  // The handle is cleared along with the bitmap, so the drawing code sees an object without a mask
  // and not a deleted one.
  drawn->MaskBitmap = nullptr;
  view->RepaintRect(RECT{0, 0, 400, 300});
  EXPECT_EQ(Pixel(150, 150), kMagenta);
  EXPECT_EQ(Pixel(102, 197), kMagenta);
  EXPECT_EQ(Pixel(250, 150), kWhite);
}

TEST_F(PagePaintTEST, InversionTurnsOverThePlaceOfAnObjectWithoutBitmaps) {
  ObjectNODE* object = nullptr;
  Play(OneRect(&object));
  TickAfter(40);
  PlayNODE* node = view->FindPlayNode(object, 1);
  ASSERT_NE(node, nullptr);
  // The test rests on this: a plain rectangle played this way has no image of its own, so clearing
  // PN_DRAW_STRAIGHT leaves nothing to draw but the inversion.
  ASSERT_EQ(ObjectImageBitmap(node->GetDrawObject()), nullptr);
  // Neither drawn straight nor through bitmaps: the flash still inverts
  // the white page under its box.
  node->m_nFlags = (node->m_nFlags & ~PN_DRAW_STRAIGHT) | PN_FLASH_INVERTED;
  view->RepaintRect(RECT{0, 0, 400, 300});
  EXPECT_EQ(Pixel(150, 150), 0x000000u);
  EXPECT_EQ(Pixel(250, 150), kWhite);
}

TEST_F(PagePaintTEST, AWholePageTransitionShowsTheNewPictureThroughItsRegion) {
  ObjectNODE* object = nullptr;
  auto doc = OneRect(&object);
  PageSCRIPT* settings = doc->GetFirstPage()->GetPageScript();
  settings->EnterOption = EO_WHOLE_PAGE;
  // The transition is set on the page's own enter script, not on the object's, so the edge moves
  // over the page and not over the rectangle.
  settings->EnterScript->Mode = 6;  // wipe from the top
  settings->EnterScript->During = 10;
  Play(std::move(doc));
  TickAfter(250);
  // A quarter of the time has passed, and the edge must lie between rows 110 and 130, inside the
  // rectangle.
  EXPECT_EQ(Pixel(150, 110), kMagenta);
  EXPECT_EQ(Pixel(150, 130), kWhite);
  TickAfter(800);
  EXPECT_EQ(Pixel(150, 190), kMagenta);
  EXPECT_EQ(view->m_pEntering, nullptr);
}

TEST_F(PagePaintTEST, ABackgroundPageKeepsTheOldScreenUnderItsObjects) {
  auto doc = NewDoc();
  PageNODE* a = AddLoadedPage(*doc, "A");
  AddRectObject(a, "old", RECT{20, 20, 80, 80}, kMagenta);
  PageNODE* b = AddLoadedPage(*doc, "B");
  b->GetPageScript()->Background = 1;
  b->GetPageScript()->EnterOption = EO_TOGETHER;
  EnterOf(AddRectObject(b, "new", RECT{120, 20, 180, 80}, 0x00FF00))->StartTime = 10;
  Play(std::move(doc));
  TickAfter(40);
  ASSERT_EQ(Pixel(50, 50), kMagenta);

  // A page change: the screen is frozen, the old layer goes, the new page
  // enters over the frozen picture.
  view->m_hFrozenScreen = view->SnapshotScreen();
  PlayPAGE* closed = view->FindLayerOfPage(view->m_pLayers, a);
  view->ClosePageLayer(closed, 0);
  view->FinishLeavingPage(0, nullptr);
  view->EnterPage(b, 0, 1, nullptr, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(view->m_hFrozenScreen, nullptr) << "the entering page took the frozen picture";
  // The new object starts 1000 ms after its page enters. At 500 ms only the frozen picture shows;
  // at 1100 ms the object is there, entering is over and the picture has gone.
  TickAfter(500);
  EXPECT_EQ(Pixel(50, 50), kMagenta) << "the old page's picture stays";
  EXPECT_EQ(Pixel(150, 50), kWhite);
  TickAfter(600);
  EXPECT_EQ(Pixel(50, 50), kWhite) << "the picture goes when entering ends";
  EXPECT_EQ(Pixel(150, 50), 0x00FF00u);
  EXPECT_EQ(view->m_pEntering, nullptr);
}

// Pieces of a picture with a mask land at their client place and show the
// picture only where the mask is black; without a mask they copy.
TEST(TransitionPieces, PiecesCopyThroughTheMaskAndTheBlitClip) {
  SetBackend(std::make_unique<HeadlessBackend>());
  HDC screen = ::GetDC(nullptr);
  // Returns a context with its bitmap still selected. The caller must delete the context before
  // the bitmap, since GDI does not delete a bitmap that is selected.
  auto surface = [&](int w, int h, DWORD rop) {
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HDC dc = CreateCompatibleDC(screen);
    SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, rop);
    return std::pair{dc, bitmap};
  };
  auto [target, targetBitmap] = surface(100, 100, WHITENESS);
  auto [image, imageBitmap] = surface(20, 20, BLACKNESS);
  // The picture: magenta on the left half, black on the right (where the
  // mask says absent, the image is black as rendered images are).
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  RECT left{0, 0, 10, 20};
  FillRect(image, &left, magenta);
  HBITMAP maskBitmap = CreateBitmap(20, 20, 1, 1, nullptr);
  HDC mask = CreateCompatibleDC(screen);
  SelectObject(mask, maskBitmap);
  PatBlt(mask, 0, 0, 20, 20, WHITENESS);
  PatBlt(mask, 0, 0, 10, 20, BLACKNESS);
  // When a one-bit mask is copied to a colour surface, its set bits take the background colour and
  // its clear bits the text colour. White and black turn the mask into all ones and all zeros.
  SetBkColor(target, RGB(255, 255, 255));
  SetTextColor(target, RGB(0, 0, 0));

  RECT clip{0, 0, 100, 100};
  SetBlitClipRect(&clip);
  SetBlitCallbackTarget(target, image, mask, nullptr, 40, 40);
  // Pieces are given in client coordinates, and the picture's origin (40,40) is taken off to find
  // the source. Client x 45 reads picture column 5, which is magenta; x 55 reads column 15, where
  // the mask is white.
  DrawTransitionPiece(40, 40, 20, 20);
  EXPECT_EQ(GetPixel(target, 45, 50) & 0xFFFFFF, RGB(255, 0, 255));
  EXPECT_EQ(GetPixel(target, 55, 50) & 0xFFFFFF, RGB(255, 255, 255)) << "absent where the mask is white";
  EXPECT_EQ(GetPixel(target, 35, 50) & 0xFFFFFF, RGB(255, 255, 255));

  // Without a mask the piece is copied whole; the blit clip cuts it.
  RECT narrow{0, 0, 100, 85};
  SetBlitClipRect(&narrow);
  SetBlitCallbackTarget(target, image, nullptr, nullptr, 0, 70);
  // With the origin at row 70, this piece reads picture rows 10 to 19. The clip ends at 85, so
  // rows 80 to 84 are copied and 85 to 89 are left alone.
  DrawTransitionPiece(0, 80, 20, 10);
  EXPECT_EQ(GetPixel(target, 15, 82) & 0xFFFFFF, 0u);
  EXPECT_EQ(GetPixel(target, 15, 87) & 0xFFFFFF, RGB(255, 255, 255)) << "outside the blit clip";

  // The clip and the target stay set between calls, so both are cleared before the contexts they
  // name are deleted.
  SetBlitClipRect(nullptr);
  SetBlitCallbackTarget(nullptr, nullptr, nullptr, nullptr, 0, 0);
  DeleteDC(mask);
  DeleteObject(maskBitmap);
  DeleteObject(magenta);
  DeleteDC(image);
  DeleteObject(imageBitmap);
  DeleteDC(target);
  DeleteObject(targetBitmap);
  ::ReleaseDC(nullptr, screen);
  ResetBackend();
}

}  // namespace
