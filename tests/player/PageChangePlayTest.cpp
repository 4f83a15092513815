// A page change through a transition as a user meets it: a title written by
// the test writer whose first page, with an object on the left, leaves at
// once for a second page, with objects on the right and at the bottom left,
// that enters through a transition of two seconds. The program plays it
// headless and writes a frame every 100 ms; the frames during the change
// must never show the page that has left, and the new page's objects come
// in where the transition has passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "player/PageEntry.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"

namespace fs = std::filesystem;

namespace pagechange {

// Colours whose red and blue are equal read the same whatever the channel
// order of a frame.
constexpr std::uint32_t kWhite = 0xFFFFFF, kMagenta = 0xFF00FF, kGreen = 0x00FF00, kGrey = 0x808080;

std::uint32_t Probe(const GdiSurface& frame, int x, int y) { return frame.Row(y)[x] & 0xFFFFFF; }

// How many points of a 10-pixel grid over the frame show the colour.
int CountColour(const GdiSurface& frame, std::uint32_t colour) {
  int n = 0;
  for (int y = 5; y < frame.height; y += 10)
    for (int x = 5; x < frame.width; x += 10) n += Probe(frame, x, y) == colour;
  return n;
}

// A title of two pages on a white 400 x 300 window: the first, holding a
// magenta box, leaves after it has entered for "Second" through the exit
// transition given (0: at once); the second page is added by the caller.
PageNODE* LeavingFirstPage(VelmoraDoc& doc, RECT box, int exitId, int exitTenths) {
  RegisterShapeClasses();
  qztest::SetPlainWindow(doc, 400, 300, 0xFFFFFF);
  PageNODE* first = qztest::AddTopPage(doc, "First");
  qztest::AddFilledBox(first, "left", box, static_cast<int>(kMagenta));
  PageSCRIPT* leaving = first->GetPageScript();
  leaving->EnterOption = EO_WHOLE_PAGE;
  leaving->ExitOption = EO_WHOLE_PAGE;
  leaving->ExitScript->Mode = exitId;
  leaving->ExitScript->During = exitTenths;
  leaving->AfterEnter = 1;
  leaving->HoldTime = 5;
  leaving->AutoLink.reset(new LinkSCRIPT);
  leaving->AutoLink->Type = 2;
  leaving->AutoLink->PageName = "Second";
  return first;
}

// Writes the title, plays it headless for untilMs with a frame every
// everyMs and answers the frames' files in order (empty on a failure).
std::vector<fs::path> PlayFrames(VelmoraDoc& doc, const fs::path& folder, int untilMs, int everyMs) {
  std::vector<fs::path> paths;
  EXPECT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  const int exit = qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", std::to_string(untilMs),
                                                 "--every", std::to_string(everyMs), "--out",
                                                 (folder / "frames").string(), (folder / "t.qzr").string()});
  EXPECT_EQ(exit, 0);
  if (exit != 0) return paths;
  for (const auto& e : fs::directory_iterator(folder / "frames")) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

struct CHANGE {
  int transition;
  const char* name;
};

void PrintTo(const CHANGE& change, std::ostream* os) { *os << change.name; }

class PageChangePLAY : public ::testing::TestWithParam<CHANGE> {};

TEST_P(PageChangePLAY, TheTransitionNeverShowsThePageThatHasLeft) {
  const fs::path folder = qztest::MakeTempFolder("pagechange");
  ASSERT_FALSE(folder.empty());
  VelmoraDoc doc;
  LeavingFirstPage(doc, RECT{20, 20, 180, 280}, 0, 0);  // leaves at once
  PageNODE* second = qztest::AddTopPage(doc, "Second");
  qztest::AddFilledBox(second, "right", RECT{220, 20, 380, 280}, static_cast<int>(kGrey));
  qztest::AddFilledBox(second, "corner", RECT{20, 200, 100, 280}, static_cast<int>(kGreen));
  PageSCRIPT* entering = second->GetPageScript();
  entering->EnterOption = EO_WHOLE_PAGE;
  entering->EnterScript->Mode = GetParam().transition;
  entering->EnterScript->During = 20;
  const std::vector<fs::path> paths = PlayFrames(doc, folder, 4000, 100);
  std::vector<GdiSurface> frames(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) ASSERT_TRUE(ReadPngFile(paths[i].string(), frames[i])) << paths[i];
  ASSERT_GE(frames.size(), 30u);
  ASSERT_EQ(frames.front().width, 400);
  ASSERT_EQ(frames.front().height, 300);

  // The first page shows whole before the change.
  EXPECT_EQ(Probe(frames.front(), 100, 100), kMagenta);
  EXPECT_EQ(Probe(frames.front(), 300, 100), kWhite);
  // Once anything of the second page shows, nothing of the first does.
  const int wholeGrey = CountColour(frames.back(), kGrey);
  const int wholeGreen = CountColour(frames.back(), kGreen);
  ASSERT_GT(wholeGrey, 100);
  ASSERT_GT(wholeGreen, 30);
  int during = 0;
  bool changed = false;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const int grey = CountColour(frames[i], kGrey), green = CountColour(frames[i], kGreen);
    changed = changed || grey > 0 || green > 0;
    if (!changed) continue;
    EXPECT_EQ(CountColour(frames[i], kMagenta), 0) << "frame " << i << " shows the page that has left";
    if (grey < wholeGrey || green < wholeGreen) ++during;
  }
  EXPECT_TRUE(changed);
  // Frames 100 ms apart over a change of two seconds: most of them are
  // taken part way.
  EXPECT_GE(during, 8) << "frames taken while the second page came in";
  EXPECT_EQ(Probe(frames.back(), 100, 100), kWhite);
  EXPECT_EQ(Probe(frames.back(), 300, 100), kGrey);
  EXPECT_EQ(Probe(frames.back(), 60, 240), kGreen);
  if (!HasFailure()) fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Transitions, PageChangePLAY,
                         ::testing::Values(CHANGE{2, "WipeFromTheLeft"}, CHANGE{4, "WipeFromTheRight"},
                                           CHANGE{65, "PushFromTheLeft"}, CHANGE{15, "GrowingRectangle"},
                                           CHANGE{58, "SpirallingBlocks"}, CHANGE{60, "FlyingBlocks"},
                                           CHANGE{61, "ShakingStrips"}, CHANGE{64, "FlippingCards"}),
                         [](const ::testing::TestParamInfo<CHANGE>& info) { return std::string(info.param.name); });

// Over frames of a change, points 3 pixels apart over the box (10, 10) to
// (390, 290): once a point has reached the colours `reached` tells, it never
// leaves them; and at least ten frames are taken part way. The last frame
// is left in `last`.
template <class REACHED>
void ExpectOneWay(const std::vector<fs::path>& paths, REACHED reached, GdiSurface& last) {
  std::vector<char> was;
  int again = 0, during = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    ASSERT_TRUE(ReadPngFile(paths[i].string(), last)) << paths[i];
    std::size_t at = 0;
    int now = 0, total = 0;
    for (int y = 11; y < 289; y += 3)
      for (int x = 11; x < 389; x += 3, ++at) {
        if (was.size() <= at) was.push_back(0);
        const bool in = reached(Probe(last, x, y));
        again += !in && was[at];
        if (!in && was[at] && again == 1) ADD_FAILURE() << "frame " << i << " turns (" << x << ", " << y << ") back";
        was[at] = was[at] || in;
        now += in;
        ++total;
      }
    during += now > 0 && now < total;
  }
  EXPECT_EQ(again, 0);
  EXPECT_GE(during, 10) << "frames taken while the page changed";
}

// A page leaving through an exit transition of 1.7 s, frames every 50 ms:
// a point of the leaving page's box that once shows what lies under it never
// shows the leaving page again.
class PageLeavePLAY : public ::testing::TestWithParam<CHANGE> {};

TEST_P(PageLeavePLAY, APartOnceUncoveredStaysUncovered) {
  const fs::path folder = qztest::MakeTempFolder("pageleave");
  ASSERT_FALSE(folder.empty());
  VelmoraDoc doc;
  LeavingFirstPage(doc, RECT{10, 10, 390, 290}, GetParam().transition, 17);
  qztest::AddTopPage(doc, "Second")->GetPageScript()->EnterOption = EO_WHOLE_PAGE;
  const std::vector<fs::path> paths = PlayFrames(doc, folder, 3500, 50);
  ASSERT_GE(paths.size(), 50u);
  GdiSurface frame;
  ExpectOneWay(paths, [](std::uint32_t c) { return c != kMagenta; }, frame);
  EXPECT_EQ(Probe(frame, 200, 150), kWhite);
  if (!HasFailure()) fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Transitions, PageLeavePLAY,
                         ::testing::Values(CHANGE{30, "Columns"}, CHANGE{27, "WindmillOne"},
                                           CHANGE{79, "WindmillTwo"}, CHANGE{62, "WipingGlass"},
                                           CHANGE{2, "WipeFromTheLeft"}),
                         [](const ::testing::TestParamInfo<CHANGE>& info) { return std::string(info.param.name); });

// A page entering through a transition of 1.7 s over a page that left at
// once, frames every 50 ms: a point of the entering page's box that once
// shows it keeps showing it (transitions drawn in place: regions and
// cells; the flying blocks and the cards move their pieces).
class PageEnterPLAY : public ::testing::TestWithParam<CHANGE> {};

TEST_P(PageEnterPLAY, APartOnceCoveredStaysCovered) {
  const fs::path folder = qztest::MakeTempFolder("pageenter");
  ASSERT_FALSE(folder.empty());
  VelmoraDoc doc;
  LeavingFirstPage(doc, RECT{10, 10, 390, 290}, 0, 0);
  PageNODE* second = qztest::AddTopPage(doc, "Second");
  qztest::AddFilledBox(second, "whole", RECT{10, 10, 390, 290}, static_cast<int>(kGrey));
  PageSCRIPT* entering = second->GetPageScript();
  entering->EnterOption = EO_WHOLE_PAGE;
  entering->EnterScript->Mode = GetParam().transition;
  entering->EnterScript->During = 17;
  const std::vector<fs::path> paths = PlayFrames(doc, folder, 3500, 50);
  ASSERT_GE(paths.size(), 50u);
  GdiSurface frame;
  ExpectOneWay(paths, [](std::uint32_t c) { return c == kGrey; }, frame);
  EXPECT_EQ(Probe(frame, 200, 150), kGrey);
  if (!HasFailure()) fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Transitions, PageEnterPLAY,
                         ::testing::Values(CHANGE{30, "Columns"}, CHANGE{29, "Rows"}, CHANGE{27, "WindmillOne"},
                                           CHANGE{79, "WindmillTwo"}, CHANGE{62, "WipingGlass"},
                                           CHANGE{63, "WipingGlassTwo"}, CHANGE{17, "CellsSeventeen"},
                                           CHANGE{2, "WipeFromTheLeft"}, CHANGE{15, "GrowingRectangle"}),
                         [](const ::testing::TestParamInfo<CHANGE>& info) { return std::string(info.param.name); });

}  // namespace pagechange
