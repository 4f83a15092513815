// Objects that move along paths and flash as a user sees them: titles
// written by the test writer whose boxes hold a move or a flash, played by
// the program headless with a frame every 50 ms. A moving box is found in
// each frame by its colour: it must stand whole, at its size, on the path
// (found by walking the path's segments, not by the player's track), each
// frame as far along it as the speed allows, and nowhere else (no trail).
// Flashing boxes hide or turn inverted every 300 ms for their hold time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "shapes/ShapeClasses.h"
#include "tests/support/FrameFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace moveplay {

constexpr std::uint32_t kMagenta = 0xFF00FF;

struct POINTF {
  double x, y;
};

// The point at a distance along a polyline (its end beyond it).
POINTF Along(const std::vector<POINTF>& path, double d) {
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const double len = std::hypot(path[i + 1].x - path[i].x, path[i + 1].y - path[i].y);
    if (d <= len) return {path[i].x + (path[i + 1].x - path[i].x) * d / len, path[i].y + (path[i + 1].y - path[i].y) * d / len};
    d -= len;
  }
  return path.back();
}

// The distance along the polyline of the point on it nearest to p, and how
// far p is from it.
std::pair<double, double> Nearest(const std::vector<POINTF>& path, POINTF p) {
  double best = 1e9, at = 0, walked = 0;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const double dx = path[i + 1].x - path[i].x, dy = path[i + 1].y - path[i].y, len = std::hypot(dx, dy);
    double u = ((p.x - path[i].x) * dx + (p.y - path[i].y) * dy) / (len * len);
    u = std::clamp(u, 0.0, 1.0);
    const double off = std::hypot(path[i].x + u * dx - p.x, path[i].y + u * dy - p.y);
    if (off < best) {
      best = off;
      at = walked + u * len;
    }
    walked += len;
  }
  return {at, best};
}

struct FOUND {
  int count = 0;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  POINTF Centre() const { return {(left + right) / 2.0, (top + bottom) / 2.0}; }
};

FOUND FindColour(const GdiSurface& f, std::uint32_t colour) {
  FOUND found;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if ((f.Row(y)[x] & 0xFFFFFF) == colour) {
        ++found.count;
        found.left = std::min(found.left, x);
        found.top = std::min(found.top, y);
        found.right = std::max(found.right, x);
        found.bottom = std::max(found.bottom, y);
      }
  return found;
}

// Writes the title into the folder and plays it headless for untilMs with a
// frame every 50 ms; its frames.
std::vector<GdiSurface> PlayEvery50Ms(VelmoraDoc& doc, const fs::path& folder, int untilMs) {
  std::vector<GdiSurface> frames;
  EXPECT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  EXPECT_EQ(qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", std::to_string(untilMs), "--every",
                                          "50", "--out", (folder / "frames").string(), (folder / "t.qzr").string()}),
            0);
  EXPECT_TRUE(qztest::ReadFrameFiles(folder / "frames", frames));
  return frames;
}

struct MOVE {
  const char* name;
  std::vector<POINTF> path;  // the first point is the box's centre
  int speed;                 // pixels a second
  int mode, times;           // SimpleMOVE Mode (0 stop at the end, 3 there and back) and passes
};

void PrintTo(const MOVE& m, std::ostream* os) { *os << m.name; }

class MoveAlongAPath : public ::testing::TestWithParam<MOVE> {};

// A box of 20 x 20 holds a move along the path: every frame shows it whole on
// the path, as far along as its speed takes it in the time (5 pixels every
// 50 ms at 100 pixels a second), there and back for a move of mode 3, and
// at rest at the end once its passes are over.
TEST_P(MoveAlongAPath, TheBoxFollowsThePathAtItsSpeed) {
  const MOVE& m = GetParam();
  RegisterShapeClasses();
  const fs::path folder = qztest::MakeTempFolder("move");
  ASSERT_FALSE(folder.empty());
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 320, 240, 0xFFFFFF);
  PageNODE* page = qztest::AddTopPage(doc, "A");
  const int cx = static_cast<int>(m.path[0].x), cy = static_cast<int>(m.path[0].y);
  ObjectNODE* box = qztest::AddFilledBox(page, "box", RECT{cx - 10, cy - 10, cx + 10, cy + 10}, kMagenta);
  HoldSCRIPT* hold = box->GetObjectScript()->HoldScript.get();
  auto* move = new SimpleMOVE;
  for (std::size_t i = 0; i < m.path.size(); ++i)
    move->InsertPathPoint(static_cast<int>(i), static_cast<int>(m.path[i].x), static_cast<int>(m.path[i].y));
  move->Speed = m.speed;
  move->Mode = m.mode;
  move->Times = m.times;
  hold->MovePath.reset(move);
  const std::vector<GdiSurface> frames = PlayEvery50Ms(doc, folder, 6000);
  ASSERT_GE(frames.size(), 100u);
  double length = 0;
  for (std::size_t i = 0; i + 1 < m.path.size(); ++i)
    length += std::hypot(m.path[i + 1].x - m.path[i].x, m.path[i + 1].y - m.path[i].y);
  // Where along the path (there and back unfolded) each frame shows it.
  std::vector<double> along;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const FOUND f = FindColour(frames[k], kMagenta);
    // A rectangle's outline takes its right and bottom edges in.
    ASSERT_EQ(f.count, 21 * 21) << "frame " << k << " shows the box whole and nothing else of it";
    ASSERT_EQ(f.right - f.left, 20) << "frame " << k;
    ASSERT_EQ(f.bottom - f.top, 20) << "frame " << k;
    const auto [at, off] = Nearest(m.path, f.Centre());
    EXPECT_LE(off, 1.5) << "frame " << k << " puts the box off the path";
    along.push_back(at);
  }
  // The way travelled (there and back unfolded) grows by the speed's 50 ms
  // a frame from the first frame that shows the box moved; the box moves at
  // the player's ticks (20 ms apart), so each frame may lag a tick behind.
  const double step = m.speed * 0.05, tick = m.speed * 0.02;
  const int passes = m.mode == 3 ? m.times : 1;
  // The first frame may show the box on its way already.
  double travelled = along[0], atFirst = along[0];
  std::size_t first = along[0] > 0 ? 0 : along.size();
  for (std::size_t k = 1; k < along.size(); ++k) {
    const double d = std::fabs(along[k] - along[k - 1]);
    if (d > 0 && first == along.size()) {
      first = k - 1;
      atFirst = travelled;
    }
    travelled += d;
    if (first == along.size() || travelled >= passes * length - tick - 2) continue;
    EXPECT_NEAR(travelled - atFirst, static_cast<double>(k - first) * step, 2 * tick + 2) << "frame " << k;
  }
  ASSERT_LT(first, along.size()) << "the box moves";
  // A frame near a turn shows the box short of the end it turns at.
  EXPECT_NEAR(travelled, passes * length, 2 + passes + (passes - 1) * step) << "the whole way, " << passes << " times";
  const POINTF end = m.mode == 3 && m.times % 2 == 0 ? m.path.front() : m.path.back();
  const POINTF last = FindColour(frames.back(), kMagenta).Centre();
  EXPECT_NEAR(last.x, end.x, 1);
  EXPECT_NEAR(last.y, end.y, 1);
  if (!HasFailure()) fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, MoveAlongAPath,
    ::testing::Values(MOVE{"RightThenDown", {{40, 40}, {240, 40}, {240, 180}}, 100, 0, 1},
                      MOVE{"DiagonalThereAndBack", {{260, 200}, {60, 60}}, 150, 3, 2},
                      MOVE{"ZigZag", {{30, 120}, {90, 60}, {150, 180}, {210, 60}, {290, 120}}, 110, 0, 1}),
    [](const ::testing::TestParamInfo<MOVE>& info) { return std::string(info.param.name); });

// Two boxes flash while they hold for 2 s (then leave at once): one hides
// and shows again, the other turns to its inverted colours (magenta to
// green), each 300 ms at a time from the start of the hold, the first
// hidden while the second is inverted; after the hold both are gone.
TEST(FlashWhileHolding, BoxesHideOrInvertEvery300MsForTheirHoldTime) {
  RegisterShapeClasses();
  const fs::path folder = qztest::MakeTempFolder("flash");
  ASSERT_FALSE(folder.empty());
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 200, 100, 0xFFFFFF);
  PageNODE* page = qztest::AddTopPage(doc, "A");
  for (int i = 0; i < 2; ++i) {
    ObjectNODE* box = qztest::AddFilledBox(page, i ? "inverts" : "hides", RECT{20 + 100 * i, 20, 80 + 100 * i, 80}, kMagenta);
    HoldSCRIPT* hold = box->GetObjectScript()->HoldScript.get();
    hold->Mode = 1;
    hold->FlashMode = i;
    hold->LimitTime = 1;
    hold->HoldTime = 20;
  }
  const std::vector<GdiSurface> frames = PlayEvery50Ms(doc, folder, 4000);
  ASSERT_GE(frames.size(), 60u);
  auto at = [&](std::size_t k, int x) { return frames[k].Row(50)[x] & 0xFFFFFF; };
  // The frames at which each box flashes (the one hiding or showing, the
  // other turning), and the first that shows the second box gone.
  std::vector<std::size_t> hides, inverts;
  std::size_t gone = 0;
  for (std::size_t k = 1; k < frames.size(); ++k) {
    const std::uint32_t h = at(k, 50), v = at(k, 150);
    EXPECT_TRUE(h == kMagenta || h == 0xFFFFFF) << "frame " << k;
    EXPECT_TRUE(v == kMagenta || v == 0x00FF00 || v == 0xFFFFFF) << "frame " << k;
    if (v == 0xFFFFFF) {
      if (gone == 0) gone = k;
      continue;
    }
    // One hidden while the other is inverted, shown while it is upright.
    EXPECT_EQ(v, h == kMagenta ? kMagenta : 0x00FF00u) << "frame " << k;
    if (h != at(k - 1, 50)) hides.push_back(k);
    if (v != at(k - 1, 150)) inverts.push_back(k);
  }
  // Changes every 300 ms (6 frames, a tick either way) while the boxes hold
  // for 2 s from a first change 300 ms in; then gone.
  ASSERT_GE(hides.size(), 5u);
  for (std::size_t i = 1; i < hides.size(); ++i) EXPECT_NEAR(static_cast<double>(hides[i] - hides[i - 1]), 6, 1) << i;
  EXPECT_EQ(hides, inverts) << "both flash together";
  ASSERT_GT(gone, 0u) << "the boxes leave after their hold";
  EXPECT_NEAR(static_cast<double>(gone - (hides.front() - 6)), 2000 / 50, 2) << "the hold lasts 2 s";
  EXPECT_EQ(at(frames.size() - 1, 50), 0xFFFFFFu) << "gone after the hold";
  if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace moveplay
