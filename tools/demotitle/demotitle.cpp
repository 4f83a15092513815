// Builds the demo title with the title writer: a runtime title of a few
// pages of shapes with their settings (pages, links, timed and key
// responses, objects that enter one by one with wipes). It grows as the
// drawing objects and the other title objects arrive.
//   qz_demotitle OUT.qzr [VERSION]   (VERSION in hex, below 0x10030 the
//                                    indexed layout of older titles)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shapes/DrawOBJ.h"
#include "shapes/LineShapes.h"
#include "shapes/RoundShapes.h"
#include "shapes/ShapeClasses.h"
#include "tests/support/TitleWriter.h"
#include "tools/demotitle/DemoInteraction.h"
#include "tools/demotitle/DemoPages.h"

namespace {

// The demo names its colours as 0xRRGGBB; drawing objects store them with
// red in the low byte.
int Stored(int rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// A rectangle with a solid fill; outline: pen width class 0 (none) to 5.
ScriptBASE* NewDemoRect(RECT box, int colour, int outline, int penColour) {
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  rect->BrushColor1 = Stored(colour);
  rect->PenColor = Stored(penColour);
  rect->PenLineType = outline;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  return rect;
}

ScriptBASE* NewDemoEllipse(RECT box, int colour, int outline, int penColour) {
  auto* ellipse = new ShapeELLIPSE(box.left, box.top, box.right, box.bottom);
  ellipse->BrushColor1 = Stored(colour);
  ellipse->PenColor = Stored(penColour);
  ellipse->PenLineType = outline;
  if (ellipse->Fill) ellipse->Fill->Type = FILL_SOLID;
  return ellipse;
}

// A line from (x1, y1) to (x2, y2) in pixels.
ScriptBASE* NewDemoLine(int x1, int y1, int x2, int y2, int penColour, int lineType) {
  auto* line = new ShapeLINE(x1, y1, x2, y2);
  line->PenColor = Stored(penColour);
  line->PenLineType = lineType;
  return line;
}

// A rectangle painted with a fill of that type (pattern number or gradient
// angle in 1/10000 degree as its parameter) between two colours.
ScriptBASE* NewDemoFilledRect(RECT box, int fillType, int parameter, int colour1, int colour2) {
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  rect->BrushColor1 = Stored(colour1);
  rect->BrushColor2 = Stored(colour2);
  rect->PenColor = Stored(0x202020);
  rect->PenLineType = 1;
  if (rect->Fill) {
    rect->Fill->Type = fillType;
    if (fillType == FILL_PATTERN) rect->Fill->PatternNo = parameter;
    else rect->Fill->Angle = parameter;
  }
  return rect;
}

constexpr int kWidth = 640;
constexpr int kHeight = 480;

PageNODE* AddPage(VelmoraDoc& doc, PageNODE* parent, const char* name, int backColor, const char* next) {
  PageNODE* page = parent ? parent->AddNewSubPage() : doc.AddNewTopPage();
  page->m_strName = name;
  auto* settings = new PageSCRIPT;
  settings->BackColor = backColor;
  settings->PageCaption = name;
  // The objects come together, each at its own time with its own effect.
  settings->EnterOption = 2;
  if (next) {
    // Each page moves on to the next after three seconds.
    settings->HoldTime = 30;
    settings->AutoLink.reset(new LinkSCRIPT);
    settings->AutoLink->PageName = next;
  }
  auto* key = new KeyboardSCRIPT;
  key->Key = 0x20;  // space: next page at once
  key->LinkScript.reset(new LinkSCRIPT);
  key->LinkScript->PageName = next ? next : "Welcome";
  settings->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  settings->KeyActions->Add(key);
  page->SetPageScript(settings);
  page->m_nFlags |= LF_LOADED;
  // The page's colour fills the window behind its objects.
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = "Background";
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
  node->SetObject(NewDemoRect(RECT{0, 0, kWidth, kHeight}, backColor, 0, 0));
  return page;
}

}  // namespace

ObjectNODE* AddShape(PageNODE* page, const char* name, int classCode, ScriptBASE* shape, int start, int mode,
                     int during) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(classCode);
  node->SetObject(shape);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  ObjectSCRIPT* settings = node->GetObjectScript();
  if (!settings->EnterScript) settings->EnterScript.reset(new EnterSCRIPT);
  settings->EnterScript->StartTime = start;
  settings->EnterScript->Mode = mode;
  settings->EnterScript->During = during;
  return node;
}

ObjectNODE* AddRect(PageNODE* page, const char* name, RECT box, int colour, int outline, int start, int mode,
                    int during) {
  return AddShape(page, name, CLS_SHAPERECT, NewDemoRect(box, colour, outline, 0x202020), start, mode, during);
}

std::string DemoPictureFolder(const char* titlePath) {
  const std::string path = titlePath;
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/image";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

PageNODE* AddTourPage(VelmoraDoc& doc, const char* name, int backColor, int holdTime, const char* next) {
  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = name;
  auto* settings = new PageSCRIPT;
  settings->BackColor = backColor;
  settings->PageCaption = name;
  settings->EnterOption = 2;
  settings->HoldTime = holdTime;
  if (next) {
    settings->AutoLink.reset(new LinkSCRIPT);
    settings->AutoLink->PageName = next;
  }
  auto* key = new KeyboardSCRIPT;
  key->Key = 0x20;
  key->LinkScript.reset(new LinkSCRIPT);
  key->LinkScript->PageName = "Welcome";
  settings->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  settings->KeyActions->Add(key);
  page->SetPageScript(settings);
  page->m_nFlags |= LF_LOADED;
  return page;
}

bool AddMediaDemo(VelmoraDoc& doc, const char* titlePath);
bool AddAnimationDemo(VelmoraDoc& doc, const char* titlePath);
void AddPartsDemo(VelmoraDoc& doc);
bool AddTextDemo(VelmoraDoc& doc);
bool AddArtTextDemo(VelmoraDoc& doc);
void AddFormulaDemo(VelmoraDoc& doc);
bool AddPicturePage(VelmoraDoc& doc, const char* titlePath);
bool AddMetafilePage(VelmoraDoc& doc, const char* titlePath);
bool AddVectorDemo(VelmoraDoc& doc, const char* titlePath);

// The transition pages come first after the core pages.
void AddTransitionDemo(VelmoraDoc& doc);
void AddScriptDemo(VelmoraDoc& doc);
void AddVideoDemo(VelmoraDoc& doc);

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: qz_demotitle OUT.qzr [VERSION]\n");
    return 2;
  }
  DWORD version = argc == 3 ? static_cast<DWORD>(std::strtoul(argv[2], nullptr, 16)) : kTitleVersion;
  RegisterShapeClasses();
  VelmoraDoc doc;
  doc.m_strTitleText = "Demo";
  doc.m_pTitleScript->TitleCaption = "qzplayer demo";
  doc.m_pTitleScript->Author = "qzplayer";
  WindowSTYLE* style = doc.m_pTitleScript->WindowsStyle.get();
  style->CaptionStr = "qzplayer demo";
  style->SizeOption = 1;
  style->PosInScreen = 0;
  style->InitCX = kWidth;
  style->InitCY = kHeight;
  style->DefBackColor = 0x404040;
  doc.m_pTitleScript->ImageDir = "image";
  doc.m_pTitleScript->SoundDir = "sound";

  PageNODE* welcome = AddPage(doc, nullptr, "Welcome", 0xF0E0C0, "Shapes");
  AddHeading(welcome, "Banner", RECT{40, 30, 600, 110}, 0x3060A0, u"qzplayer demo", 36, 0, 2, 8);
  AddRect(welcome, "Red", RECT{60, 160, 220, 320}, 0xD03030, 1, 8, 6, 6);
  AddRect(welcome, "Green", RECT{240, 160, 400, 320}, 0x30B040, 1, 14, 4, 6);
  AddRect(welcome, "Blue", RECT{420, 160, 580, 320}, 0x3050D0, 1, 20, 8, 6);
  AddRect(welcome, "Footer", RECT{40, 360, 600, 440}, 0xFFFFFF, 3, 26, 20, 8);
  AddShape(welcome, "Sun", CLS_SHAPEELLIPSE, NewDemoEllipse(RECT{470, 370, 590, 430}, 0xF0C020, 1, 0x806010), 32,
           15, 6);
  AddShape(welcome, "Rule", CLS_SHAPELINE, NewDemoLine(60, 400, 440, 400, 0x3060A0, 3), 32, 2, 6);

  // Filled objects other than plain ones are drawn through their cached
  // pictures.
  AddShape(welcome, "Gradient", CLS_SHAPERECT, NewDemoFilledRect(RECT{60, 125, 300, 150}, 4, 0, 0x2040C0, 0xF0F0FF),
           36, 2, 6);
  AddShape(welcome, "Pattern", CLS_SHAPERECT, NewDemoFilledRect(RECT{340, 125, 580, 150}, 2, 5, 0x208040, 0xFFFFFF),
           36, 4, 6);

  PageNODE* shapes = AddPage(doc, nullptr, "Shapes", 0xC0E0F0, "Colours");
  for (int i = 0; i < 5; ++i) {
    int x = 40 + i * 116;
    AddRect(shapes, "Step", RECT{x, 400 - (i + 1) * 60, x + 96, 420}, 0x2080C0 + i * 0x200020, i, i * 4, 8, 6);
  }
  AddPage(doc, shapes, "Detail", 0xFFFFFF, nullptr);

  PageNODE* colours = AddPage(doc, nullptr, "Colours", 0xE0F0C0, nullptr);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 6; ++col) {
      int colour = ((col * 51) << 16) | ((row * 80) << 8) | (255 - col * 40);
      AddRect(colours, "Swatch", RECT{40 + col * 96, 40 + row * 100, 120 + col * 96, 120 + row * 100}, colour, 1,
              (row * 6 + col) * 2, 20, 4);
    }

  AddTransitionDemo(doc);

  if (!AddMediaDemo(doc, argv[1])) std::fprintf(stderr, "qz_demotitle: cannot write the demo's sounds\n");
  if (!AddAnimationDemo(doc, argv[1])) std::fprintf(stderr, "qz_demotitle: cannot write the animations\n");
  AddPartsDemo(doc);
  AddTextDemo(doc);
  AddArtTextDemo(doc);
  AddFormulaDemo(doc);
  if (!AddPicturePage(doc, argv[1])) std::fprintf(stderr, "qz_demotitle: cannot write the pictures\n");
  if (!AddMetafilePage(doc, argv[1])) std::fprintf(stderr, "qz_demotitle: cannot write the vector pictures\n");
  if (!AddVectorDemo(doc, argv[1])) std::fprintf(stderr, "qz_demotitle: cannot write the vector drawings\n");
  AddScriptDemo(doc);

  AddVideoDemo(doc);

  // The tour's second half, in this order and back to the start: each page
  // that is there moves on to the next one by itself after its hold time.
  auto findPage = [&](const char* name) -> PageNODE* {
    for (PageNODE* page = doc.GetFirstPage(); page; page = static_cast<PageNODE*>(page->m_pNext))
      if (page->m_strName == name) return page;
    return nullptr;
  };
  std::vector<PageNODE*> tour;
  for (const char* name : {"Animation", "Video", "Text", "Formulas", "Pictures", "Vector pictures", "Vector drawings", "Script", "Welcome"})
    if (PageNODE* page = findPage(name); page && page->GetPageScript()) tour.push_back(page);
  for (std::size_t i = 0; i + 1 < tour.size(); ++i) {
    PageSCRIPT* settings = tour[i]->GetPageScript();
    if (!settings->AutoLink) settings->AutoLink.reset(new LinkSCRIPT);
    if (settings->HoldTime == 0) settings->HoldTime = 40;
    settings->AutoLink->PageName = tour[i + 1]->m_strName;
  }
  // Every page with an automatic link moves on by itself once its hold time
  // after entering has passed.
  // A link that names a page goes to that page (link kind 2).
  auto named = [](LinkSCRIPT* link) {
    if (link && link->Type == 0 && !link->PageName.IsEmpty()) link->Type = 2;
  };
  for (PageNODE* page = doc.GetFirstPage(); page; page = static_cast<PageNODE*>(page->m_pNext)) {
    PageSCRIPT* settings = page->GetPageScript();
    if (!settings) continue;
    if (settings->AutoLink) settings->AfterEnter = 1;
    named(settings->AutoLink.get());
    if (ScriptARRAY* keys = settings->KeyActions.get())
      for (int i = 0; i < keys->GetCount(); ++i)
        if (auto* key = dynamic_cast<KeyboardSCRIPT*>(keys->GetObjectAt(i))) named(key->LinkScript.get());
  }

  qztest::TitleWRITER writer(version);
  AddInteractionDemo(doc);
  if (!writer.SaveRuntimeTitle(doc, argv[1])) {
    std::fprintf(stderr, "qz_demotitle: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
