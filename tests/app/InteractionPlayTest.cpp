// A title with responses, written by the test writer and played by the
// program headless with an input script: a click follows a link, a key
// comes back, a drag moves an object. Frames are checked by pixel probes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "shapes/DrawOBJ.h"
#include "shapes/ShapeClasses.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleWriter.h"
#include "title/ActionScripts.h"

namespace fs = std::filesystem;

namespace {

// Colours with equal red and blue read the same whatever the channel order.
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kGrey = 0x808080;

ObjectNODE* AddBox(PageNODE* page, const char* name, RECT box, int colour) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  rect->BrushColor1 = colour;
  rect->PenLineType = 0;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  node->SetObject(rect);
  return node;
}

PageNODE* AddPage(VelmoraDoc& doc, const char* name) {
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = name;
  page->SetPageScript(new PageSCRIPT);
  page->m_nFlags |= LF_LOADED;
  return page;
}

LinkSCRIPT* LinkTo(const char* name) {
  auto* link = new LinkSCRIPT;
  link->Type = 2;
  link->PageName = name;
  return link;
}

std::uint32_t Probe(const fs::path& frame, int x, int y) {
  GdiSurface image;
  if (!ReadPngFile(frame.string(), image) || x >= image.width || y >= image.height) return 0xDEADBEEF;
  return image.Row(y)[x] & 0xFFFFFF;
}

TEST(InteractionPlay, ClickKeyAndDragDriveTheTitle) {
  RegisterShapeClasses();
  const fs::path folder = fs::temp_directory_path() / ("qz-interaction-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);

  VelmoraDoc doc;
  WindowSTYLE* ws = doc.m_pTitleScript->WindowsStyle.get();
  ws->SizeOption = 1;
  ws->PosInScreen = 1;
  ws->HasCaption = 0;
  ws->InitCX = 400;
  ws->InitCY = 300;
  ws->DefBackColor = 0xFFFFFF;
  PageNODE* a = AddPage(doc, "A");
  ObjectNODE* go = AddBox(a, "go", RECT{20, 20, 80, 80}, kMagenta);
  go->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  go->GetObjectScript()->LBDown->LinkScript.reset(LinkTo("B"));
  ObjectNODE* moved = AddBox(a, "moved", RECT{120, 20, 180, 80}, kGrey);
  moved->GetObjectScript()->DragDrop.reset(new DragAndDROP);
  PageNODE* b = AddPage(doc, "B");
  AddBox(b, "there", RECT{20, 20, 80, 80}, kGreen);
  auto* back = new KeyboardSCRIPT;
  back->Key = 0x1B;
  back->UseKeyDown = 1;
  back->LinkScript.reset(LinkTo("A"));
  b->GetPageScript()->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  b->GetPageScript()->KeyActions->Add(back);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));

  // Start-up takes the first 500 ms of the run.
  std::ofstream(folder / "input.txt") << "t=900 click 50 50\n"
                                         "t=1300 key VK_ESCAPE\n"
                                         "t=1700 drag 150 50 250 150\n";
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  ASSERT_EQ(qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", "2500", "--every", "100", "--out",
                 (folder / "frames").string(), "--events", (folder / "input.txt").string(),
                 (folder / "t.qzr").string()}),
            0);
  // Frames come every 100 ms once the play window shows, about 500 ms
  // into the run: frame k is taken near 600 + 100 k ms.
  auto frame = [&](int k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", k);
    return folder / "frames" / name;
  };
  EXPECT_EQ(Probe(frame(1), 50, 50), kMagenta) << "page A";
  EXPECT_EQ(Probe(frame(6), 50, 50), kGreen) << "the click linked to B";
  EXPECT_EQ(Probe(frame(10), 50, 50), kMagenta) << "Esc came back";
  EXPECT_EQ(Probe(frame(10), 150, 50), kGrey);
  EXPECT_EQ(Probe(frame(17), 250, 150), kGrey) << "dragged by (100, 100)";
  EXPECT_EQ(Probe(frame(17), 150, 50), 0xFFFFFFu);
  if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
