// A page whose objects cover one another as a user meets it: a title written
// by the test writer, played by the program headless, its frames probed
// where a part left out under a cover would show the page colour instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "player/PageEntry.h"
#include "shapes/FillRecords.h"
#include "shapes/RoundShapes.h"
#include "shapes/ShapeClasses.h"
#include "shapes/MediaObjects.h"
#include "tests/media/import/PictureFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"

namespace fs = std::filesystem;

namespace {

// Colours whose red and blue are equal read the same whatever the channel
// order of a frame.
constexpr std::uint32_t kMagenta = 0xFF00FF, kGreen = 0x00FF00, kGrey = 0x808080;

class PageOcclusionPLAY : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = qztest::MakeTempFolder("occlusion");
    ASSERT_FALSE(folder.empty());
    qztest::SetPlainWindow(doc, 800, 600, 0xFFFFFF);
    page = qztest::AddTopPage(doc, "Covered");
    page->GetPageScript()->EnterOption = EO_TOGETHER;
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }

  // A shape of one colour drawn through its cached image (a gradient
  // between equal colours), without outline.
  ObjectNODE* Add(int classCode, ShapeRECT* shape, int colour) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = "shape";
    node->m_nClassCode = static_cast<WORD>(classCode);
    shape->BrushColor1 = shape->BrushColor2 = colour;
    shape->PenLineType = 0;
    shape->Fill->Type = FILL_LINEAR;
    node->SetObject(shape);
    return node;
  }

  // The node in wipes in from the left over a second; those out are held
  // half a second, then wiped out over a second.
  static void WipeInAndOut(ObjectNODE* in, std::initializer_list<ObjectNODE*> out) {
    for (ObjectNODE* node : out)
      if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
    if (!in->GetObjectScript()) in->SetObjectScript(new ObjectSCRIPT);
    ObjectSCRIPT* entering = in->GetObjectScript();
    if (!entering->EnterScript) entering->EnterScript.reset(new EnterSCRIPT);
    entering->EnterScript->Mode = 2;  // wipe from the left
    entering->EnterScript->During = 10;
    for (ObjectNODE* node : out) {
      ObjectSCRIPT* leaving = node->GetObjectScript();
      leaving->HoldScript->LimitTime = 1;
      leaving->HoldScript->HoldTime = 5;
      leaving->ExitScript->Mode = 2;
      leaving->ExitScript->During = 10;
    }
  }

  // Writes the title and plays it headless for two seconds and a half, a
  // frame every half second from the first half second on; the frames in
  // time order.
  void Play() {
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    ASSERT_EQ(qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", "2600", "--every", "500",
                                            "--out", (folder / "frames").string(), (folder / "t.qzr").string()}),
              0)
        << "the player failed";
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(folder / "frames")) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
      frames.emplace_back();
      ASSERT_TRUE(ReadPngFile(p.string(), frames.back())) << p;
    }
  }
  static std::uint32_t Probe(const GdiSurface& frame, int x, int y) {
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return 0xDEADBEEF;
    return frame.Row(y)[x] & 0xFFFFFF;
  }

  fs::path folder;
  VelmoraDoc doc;
  PageNODE* page = nullptr;
  std::vector<GdiSurface> frames;
};

// A magenta backdrop under a wide green ellipse, under a wide grey
// rectangle wiping in from the left over a second, and another held half
// a second, then wiped out over a second. Half way through the wipe in,
// the ellipse shows where it has not reached; once the other has gone, the
// ellipse and, beside its top, the backdrop show again where it was.
TEST_F(PageOcclusionPLAY, WhatLiesUnderShowsWhereNoCoverIsYetOrAnyLonger) {
  Add(CLS_SHAPERECT, new ShapeRECT(0, 0, 799, 599), 0xFF00FF);
  Add(CLS_SHAPEELLIPSE, new ShapeELLIPSE(20, 20, 780, 580), 0x00FF00);
  WipeInAndOut(Add(CLS_SHAPERECT, new ShapeRECT(100, 360, 700, 460), 0x808080),
               {Add(CLS_SHAPERECT, new ShapeRECT(25, 25, 745, 75), 0x808080)});
  Play();
  ASSERT_GE(frames.size(), 4u);
  for (const GdiSurface& frame : frames) {
    EXPECT_EQ(Probe(frame, 760, 560), kMagenta) << "a corner of the ellipse's box";
    EXPECT_EQ(Probe(frame, 5, 300), kMagenta) << "left of the ellipse";
    EXPECT_EQ(Probe(frame, 400, 200), kGreen) << "within the ellipse";
  }
  const GdiSurface& half = frames.front();
  EXPECT_EQ(Probe(half, 200, 410), kGrey);
  EXPECT_EQ(Probe(half, 600, 410), kGreen) << "not yet wiped in";
  EXPECT_EQ(Probe(half, 700, 30), kGrey);
  const GdiSurface& last = frames.back();
  EXPECT_EQ(Probe(last, 600, 410), kGrey);
  EXPECT_EQ(Probe(last, 400, 50), kGreen) << "wiped out";
  EXPECT_EQ(Probe(last, 700, 30), kMagenta) << "wiped out, outside the ellipse";
}

// The same covers coming and going over backdrops the screen image keeps
// between paints and draws again only where it is dirty: a magenta
// rectangle drawn straight into the page, and a magenta picture from a BMP
// file with a black band across it. The backdrop shows wherever no cover
// is yet or any longer, the band unbroken.
class KeptBackdropPLAY : public PageOcclusionPLAY {
 protected:
  void CoversComeAndGo(bool picture) {
    if (picture) {
      fs::create_directories(folder / "pics");
      ASSERT_TRUE(qztest::Convert({"-size", "800x600", "xc:magenta", "-fill", "black", "-draw",
                                   "rectangle 0,295 799,304", "-type", "TrueColor",
                                   (folder / "pics" / "back.bmp").string()}));
      doc.m_pTitleScript->ImageDir = "pics";
      auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
      node->m_strName = "backdrop";
      node->m_nClassCode = static_cast<WORD>(CLS_SHAPEIMAGE);
      auto* image = new ShapeIMAGE(0, 0, 800, 600);
      image->FileName = "back.bmp";
      image->DispAttr = 0;
      node->SetObject(image);
    } else {
      auto* shape = new ShapeRECT(0, 0, 799, 599);
      Add(CLS_SHAPERECT, shape, 0xFF00FF);
      shape->Fill->Type = FILL_SOLID;
    }
    WipeInAndOut(Add(CLS_SHAPERECT, new ShapeRECT(100, 360, 700, 460), 0x808080),
                 {Add(CLS_SHAPERECT, new ShapeRECT(25, 25, 745, 75), 0x808080),
                  Add(CLS_SHAPEELLIPSE, new ShapeELLIPSE(300, 250, 500, 350), 0x00FF00)});
    Play();
    ASSERT_GE(frames.size(), 4u);
    const std::uint32_t band = picture ? 0u : kMagenta;
    for (const GdiSurface& frame : frames) {
      EXPECT_EQ(Probe(frame, 760, 560), kMagenta) << "the backdrop's corner";
      EXPECT_EQ(Probe(frame, 5, 300), band) << "left of the covers";
      EXPECT_EQ(Probe(frame, 400, 200), kMagenta) << "between the covers";
      EXPECT_EQ(Probe(frame, 795, 300), band) << "right of the covers";
    }
    const GdiSurface& half = frames.front();
    EXPECT_EQ(Probe(half, 200, 410), kGrey);
    EXPECT_EQ(Probe(half, 600, 410), kMagenta) << "not yet wiped in";
    EXPECT_EQ(Probe(half, 700, 30), kGrey);
    EXPECT_EQ(Probe(half, 450, 300), kGreen);
    const GdiSurface& last = frames.back();
    EXPECT_EQ(Probe(last, 600, 410), kGrey);
    EXPECT_EQ(Probe(last, 700, 30), kMagenta) << "wiped out";
    EXPECT_EQ(Probe(last, 450, 300), band) << "wiped out, where the band runs";
    EXPECT_EQ(Probe(last, 450, 320), kMagenta) << "wiped out";
  }
};

TEST_F(KeptBackdropPLAY, OverASolidRectangle) { CoversComeAndGo(false); }
TEST_F(KeptBackdropPLAY, OverAPicture) { CoversComeAndGo(true); }

}  // namespace
