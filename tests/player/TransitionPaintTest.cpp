#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "player/PageEntry.h"
#include "player/PagePaint.h"
#include "player/PlayRecords.h"
#include "player/transitions/TransitionTable.h"
#include "tests/player/PlayViewFixture.h"

using namespace qztest;

namespace {

// Colours whose red and blue are equal, so probes do not depend on the
// channel order of the colour words.
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;

class TransitionPaintTEST : public PlayViewFIXTURE {
 protected:
  void SetUp() override {
    PlayViewFIXTURE::SetUp();
    InitTransitionOrders();
  }
  void TearDown() override {
    PlayViewFIXTURE::TearDown();
    FreeTransitionOrders();
  }

  // A page whose area (100,100)-(200,200) is magenta on the left half and
  // green on the right, entering through one page transition.
  std::unique_ptr<VelmoraDoc> TwoHalves(int enterId, int enterTenths) {
    auto doc = NewDoc();
    PageNODE* page = AddLoadedPage(*doc, "P");
    PageSCRIPT* settings = page->GetPageScript();
    settings->EnterOption = EO_WHOLE_PAGE;
    settings->EnterScript->Mode = enterId;
    settings->EnterScript->During = enterTenths;
    settings->EnterScript->BlockRate = 0;
    AddRectObject(page, "left", RECT{100, 100, 150, 200}, kMagenta);
    AddRectObject(page, "right", RECT{150, 100, 200, 200}, kGreen);
    return doc;
  }

  void Restart() {
    if (view && ::IsWindow(hwnd)) view->DestroyWindow();
    view = nullptr;
  }

  std::vector<std::uint32_t> Row(int y) {
    std::vector<std::uint32_t> row;
    for (int x = 96; x < 204; ++x) row.push_back(Pixel(x, y));
    return row;
  }

  // Closes the first top-level layer through its page's exit transition.
  void LeaveThrough(int exitId, int exitTenths, int parameter = 0) {
    PlayPAGE* layer = view->m_pLayers->GetHeadNode();
    ASSERT_NE(layer, nullptr);
    PageSCRIPT* settings = layer->m_pPage->GetPageScript();
    settings->ExitOption = EO_WHOLE_PAGE;
    settings->ExitScript->Mode = exitId;
    settings->ExitScript->During = exitTenths;
    settings->ExitScript->BlockRate = parameter;
    view->ClosePageLayer(layer, 0);
  }
};

TEST_F(TransitionPaintTEST, APageSlidesInThroughItsPieceList) {
  Play(TwoHalves(65, 10));
  TickAfter(500);
  // Half way the right half of the picture fills the left half of the area.
  EXPECT_EQ(Pixel(110, 150), kGreen);
  EXPECT_EQ(Pixel(145, 150), kGreen);
  EXPECT_EQ(Pixel(160, 150), kWhite);
  EXPECT_EQ(Pixel(195, 150), kWhite);
  TickAfter(600);
  EXPECT_EQ(Pixel(110, 150), kMagenta);
  EXPECT_EQ(Pixel(195, 150), kGreen);
}

TEST_F(TransitionPaintTEST, AnObjectSqueezedIntoAGrowingStripIsStretched) {
  auto doc = NewDoc();
  PageNODE* page = AddLoadedPage(*doc, "P");
  page->GetPageScript()->EnterOption = EO_TOGETHER;
  ObjectNODE* object = AddRectObject(page, "r", RECT{100, 100, 200, 200}, kMagenta);
  EnterOf(object)->Mode = 3;
  EnterOf(object)->During = 10;
  Play(std::move(doc));
  TickAfter(500);
  EXPECT_EQ(Pixel(120, 150), kMagenta);
  EXPECT_EQ(Pixel(147, 150), kMagenta);
  EXPECT_EQ(Pixel(153, 150), kWhite);
}

TEST_F(TransitionPaintTEST, ALeavingPageHidesItsOldPicture) {
  Play(TwoHalves(0, 0));
  TickAfter(40);
  ASSERT_EQ(Pixel(120, 150), kMagenta);
  LeaveThrough(2, 10);  // the left wipe played backwards
  ASSERT_NE(view->m_pLeaving, nullptr);
  EXPECT_NE(view->m_pLeaving->m_hPicture, nullptr);
  TickAfter(250);
  EXPECT_EQ(Pixel(120, 150), kMagenta);
  EXPECT_EQ(Pixel(170, 150), kGreen);
  EXPECT_EQ(Pixel(180, 150), kWhite) << "the right quarter has gone";
  EXPECT_EQ(Pixel(195, 150), kWhite);
  TickAfter(800);
  EXPECT_EQ(view->m_pLeaving, nullptr);
  EXPECT_EQ(Pixel(120, 150), kWhite);
}

TEST_F(TransitionPaintTEST, HidingAtAnyTimeIsShowingAtTheRestOfTheDuration) {
  // Region, callback, piece-list and mirrored-piece transitions.
  for (int id : {2, 24, 29, 65, 55, 57}) {
    Play(TwoHalves(id, 10));
    TickAfter(700);
    std::vector<std::vector<std::uint32_t>> shown;
    int white = 0, drawn = 0;
    for (int y : {102, 130, 170, 198}) {
      shown.push_back(Row(y));
      for (std::uint32_t c : shown.back()) (c == kWhite ? white : drawn) += 1;
    }
    EXPECT_GT(white, 8) << id << " is part way";
    EXPECT_GT(drawn, 8) << id << " is part way";
    view->FinishEnteringPage(0, 1, nullptr);
    LeaveThrough(id, 10);
    TickAfter(300);
    const int rows[] = {102, 130, 170, 198};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Row(rows[i]), shown[i]) << id << " row " << rows[i];
    Restart();
  }
}

// Leaving a page through any transition, frame by frame every 50 ms: a
// pixel of the area (every other one each way) that once shows what lies
// under the page never shows the old page again.
TEST_F(TransitionPaintTEST, ALeavingPagesUncoveredPixelsStayUncovered) {
  const TransitionROW* rows = TransitionTable();
  for (int row = 0; row < kTransitionRows; ++row) {
    const int id = static_cast<int>(rows[row].id);
    // The spiralling blocks and the shaking strips carry pieces of the old
    // picture across the area, its white edge with them.
    if (id == 58 || id == 61) continue;
    for (int parameter : {0, 2}) {
      Play(TwoHalves(0, 0));
      TickAfter(40);
      LeaveThrough(id, 17, parameter);
      std::vector<char> uncovered(100 * 100, 0);
      int again = 0, firstAgain = -1;
      for (int t = 50; t <= 1800 && view->m_pLeaving; t += 50) {
        TickAfter(50);
        for (int y = 0; y < 100; y += 2)
          for (int x = 1; x < 100; x += 2) {
            const std::uint32_t c = Pixel(100 + x, 100 + y);
            const bool old = c == kMagenta || c == kGreen;
            char& gone = uncovered[static_cast<std::size_t>(y * 100 + x)];
            if (old && gone) {
              ++again;
              if (firstAgain < 0) firstAgain = t;
            }
            if (!old) gone = 1;
          }
      }
      EXPECT_EQ(again, 0) << "id " << id << " parameter " << parameter << ", first at " << firstAgain << " ms";
      Restart();
    }
  }
}

// The transitions whose pieces move across the area (the spiralling blocks,
// the flying blocks, the shaking strips, the flipping cards), entering and
// leaving, every 30 ms: a page of four coloured bands over the whole window
// shows only inside the area of the step's pieces; nothing of it is left
// where pieces were at earlier steps. An entering page fills that area; it
// ends whole, and a leaving page ends gone.
TEST_F(TransitionPaintTEST, MovingPiecesShowOnlyWhereTheStepPutsThem) {
  constexpr std::uint32_t kBands[] = {kMagenta, kGreen, 0x808080, 0x000000};
  auto banded = [&](int enterId, int parameter) {
    auto doc = NewDoc();
    PageNODE* page = AddLoadedPage(*doc, "P");
    PageSCRIPT* settings = page->GetPageScript();
    settings->EnterOption = EO_WHOLE_PAGE;
    settings->EnterScript->Mode = enterId;
    settings->EnterScript->During = 12;
    settings->EnterScript->BlockRate = parameter;
    for (int i = 0; i < 4; ++i)
      AddRectObject(page, "band", RECT{0, 75 * i, 400, 75 * (i + 1)}, static_cast<int>(kBands[i]));
    return doc;
  };
  auto isBand = [&](std::uint32_t c) { return std::find(std::begin(kBands), std::end(kBands), c) != std::end(kBands); };
  for (int id : {58, 60, 61, 64}) {
    for (int parameter : {0, 3}) {
      for (int hide : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "id " << id << " parameter " << parameter << (hide ? " leaving" : " entering"));
        Play(banded(hide ? 0 : id, parameter));
        if (hide) {
          TickAfter(40);
          ASSERT_EQ(Pixel(200, 30), kMagenta);
          LeaveThrough(id, 12, parameter);
        }
        int outside = 0, inside = 0, unfilled = 0, frames = 0;
        for (int t = 30; t < 1300; t += 30) {
          TickAfter(30);
          EnterPAGE* e = hide ? view->m_pLeaving : view->m_pEntering;
          if (!e) break;
          ++frames;
          const int elapsed = static_cast<int>(view->GetPlayTime() - e->m_nStart);
          const int step = hide ? e->m_nDuration - elapsed : elapsed;
          HRGN area = TransitionAreaRegion(e->m_rcArea, e->m_nTransition, step, e->m_nDuration, e->m_nParameter);
          if (!area) continue;  // the whole picture
          for (int y = 4; y < 296; y += 6)
            for (int x = 4; x < 396; x += 6) {
              // Points within a pixel of the area's edge may go either way.
              int in = 0;
              for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) in += PtInRegion(area, x + dx, y + dy) ? 1 : 0;
              const bool shown = isBand(Pixel(x, y));
              if (in == 0 && shown && ++outside == 1)
                ADD_FAILURE() << "the page shows at (" << x << ", " << y << ") outside the step's pieces at " << t
                              << " ms";
              inside += in == 9 && shown;
              if (!hide && in == 9 && !shown && ++unfilled == 1)
                ADD_FAILURE() << "the step's pieces leave (" << x << ", " << y << ") empty at " << t << " ms";
            }
          DeleteObject(area);
        }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(unfilled, 0);
        EXPECT_GT(frames, 20);
        EXPECT_GT(inside, 0) << "the pieces show the page";
        TickAfter(300);
        ASSERT_EQ(hide ? view->m_pLeaving : view->m_pEntering, nullptr);
        for (int y = 4; y < 296; y += 8)
          for (int x = 4; x < 396; x += 8)
            ASSERT_EQ(Pixel(x, y), hide ? kWhite : kBands[y / 75]) << "at the end, (" << x << ", " << y << ")";
        Restart();
      }
    }
  }
}

TEST_F(TransitionPaintTEST, IdsWithoutARowShowThePageAtOnce) {
  for (int id : {87, 200, -3}) {
    Play(TwoHalves(id, 10));
    TickAfter(100);
    EXPECT_EQ(Pixel(120, 150), kMagenta) << id;
    EXPECT_EQ(Pixel(180, 150), kGreen) << id;
    Restart();
  }
}

}  // namespace
