// Art text on a page in play: the player draws it through its own drawing
// operation, horizontal and vertical, with the installed faces.
#include <gtest/gtest.h>

#include <string>

#include "tests/player/PlayViewFixture.h"
#include "text/CodePage936.h"
#include "text/ExtMBCS.h"
#include "text/SystemFontTable.h"
#include "text/layout/ArtText.h"
#include "text/layout/TextFrame.h"

using namespace qztest;

namespace {

class ArtTextPageTEST : public PlayViewFIXTURE {
 protected:
  void SetUp() override {
    PlayViewFIXTURE::SetUp();
    RegisterTextClasses();
    BindCodePageModule(GetCodePage936Module());
    InitFontTableWith("/nonexistent-font-folder/", FontKEYWORDS{});
  }
  void TearDown() override {
    PlayViewFIXTURE::TearDown();
    FreeFontTable();
    ResetCodePageModule();
  }
  // Dark pixels inside a client rectangle.
  int Ink(const RECT& r) {
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if ((Pixel(x, y) & 0xFF) < 0x80) ++ink;
    return ink;
  }
};

TEST_F(ArtTextPageTEST, BothOrientationsAreDrawnInTheirBoxes) {
  auto doc = NewDoc();
  PageNODE* page = AddLoadedPage(*doc, "P");
  RECT boxes[2];
  for (int vertical = 0; vertical < 2; ++vertical) {
    auto* art = new GraphTEXT(vertical ? 300 : 20, 20, vertical ? 301 : 21, 21);
    const std::u16string text = u"HIJK";
    art->SetText(reinterpret_cast<const WCHAR*>(text.data()), 4);
    art->Size = 32 * 8;
    art->Orientation = static_cast<BYTE>(vertical);
    art->FitBoxToText();
    boxes[vertical] = art->GetPixelRect();
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = vertical ? "down" : "across";
    node->m_nClassCode = CLS_GRAPHTEXT;
    node->SetObject(art);
  }
  Play(std::move(doc));
  TickAfter(20);
  for (int vertical = 0; vertical < 2; ++vertical) {
    SCOPED_TRACE(vertical);
    const RECT& b = boxes[vertical];
    ASSERT_GT(b.right - b.left, 0);
    // The run is four characters long: each quarter of it holds ink.
    for (int q = 0; q < 4; ++q) {
      RECT part = b;
      if (vertical) {
        part.top = b.top + (b.bottom - b.top) * q / 4;
        part.bottom = b.top + (b.bottom - b.top) * (q + 1) / 4;
      } else {
        part.left = b.left + (b.right - b.left) * q / 4;
        part.right = b.left + (b.right - b.left) * (q + 1) / 4;
      }
      EXPECT_GT(Ink(part), 10) << q;
    }
    // Below (or right of) the run the page stays white.
    const RECT after = vertical ? RECT{b.left, b.bottom + 4, b.right, b.bottom + 20}
                                : RECT{b.right + 4, b.top, b.right + 20, b.bottom};
    EXPECT_EQ(Ink(after), 0);
  }
}

}  // namespace
