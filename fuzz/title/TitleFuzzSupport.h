// What the title-file targets share: the program's classes registered as the
// player registers them, questions answered without a user, and a walk that
// loads every page with its objects.
#pragma once

#include "platform/backend/Backend.h"
#include "shapes/ShapeClasses.h"
#include "text/layout/TextFrame.h"
#include "title/TitleMessages.h"
#include "title/VelmoraDoc.h"

inline void PrepareTitleReading(int answer) {
  SetBackend(ChooseBackend(true));
  static int s_answer;
  s_answer = answer;
  SetTitleMessageHook([](UINT, const char*, UINT) { return s_answer; });
  // Pages hold drawing objects, text frames and art text: their records are
  // read as the player reads them.
  RegisterShapeClasses();
  RegisterTextClasses();
}

inline void LoadEveryPage(VelmoraDoc& doc) {
  doc.WalkTree(
      [](LayoutOBJECT* node, VelmoraDoc::WalkSTATE*, void*) {
        if (node->IsPage()) static_cast<PageNODE*>(node)->LoadContent();
        return 1;
      },
      0, 0);
}
