// Builds the demo title with the title writer: a runtime title of a few
// pages with their settings (pages, links, timed and key responses). It grows
// as the drawing objects and the other title objects arrive.
//   qz_demotitle OUT.qzr [VERSION]   (VERSION in hex, below 0x10030 the
//                                    indexed layout of older titles)
#include <cstdio>
#include <cstdlib>

#include "tests/support/TitleWriter.h"

namespace {

PageNODE* AddPage(VelmoraDoc& doc, PageNODE* parent, const char* name, int backColor, const char* next) {
  PageNODE* page = parent ? parent->AddNewSubPage() : doc.AddNewTopPage();
  page->m_strName = name;
  auto* settings = new PageSCRIPT;
  settings->Background = 1;
  settings->BackColor = backColor;
  settings->PageCaption = name;
  settings->EnterScript->Mode = 5;
  settings->EnterScript->During = 10;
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
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: qz_demotitle OUT.qzr [VERSION]\n");
    return 2;
  }
  DWORD version = argc == 3 ? static_cast<DWORD>(std::strtoul(argv[2], nullptr, 16)) : kTitleVersion;
  VelmoraDoc doc;
  doc.m_strTitleText = "Demo";
  doc.m_pTitleScript->TitleCaption = "qzplayer demo";
  doc.m_pTitleScript->Author = "qzplayer";
  doc.m_pTitleScript->WindowsStyle->CaptionStr = "qzplayer demo";
  doc.m_pTitleScript->WindowsStyle->SizeOption = 0;
  doc.m_pTitleScript->WindowsStyle->InitCX = 640;
  doc.m_pTitleScript->WindowsStyle->InitCY = 480;
  doc.m_pTitleScript->ImageDir = "image";
  doc.m_pTitleScript->SoundDir = "sound";
  AddPage(doc, nullptr, "Welcome", 0x00F0E0C0, "Shapes");
  PageNODE* shapes = AddPage(doc, nullptr, "Shapes", 0x00C0E0F0, "Colours");
  AddPage(doc, shapes, "Detail", 0x00FFFFFF, nullptr);
  AddPage(doc, nullptr, "Colours", 0x00E0F0C0, nullptr);
  qztest::TitleWRITER writer(version);
  if (!writer.SaveRuntimeTitle(doc, argv[1])) {
    std::fprintf(stderr, "qz_demotitle: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
