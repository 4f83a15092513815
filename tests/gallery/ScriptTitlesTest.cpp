// The gallery's titles that answer their user: a script page (an animation
// driven by Delay, a slide show, a score kept across pages and shown by
// changing text) and a quiz (buttons that sound, a menu of two levels, hot
// text, page and object transitions, a link to a second title and back).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "shapes/MediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/gallery/Gallery.h"
#include "tests/gallery/GalleryPages.h"
#include "tests/support/TitleObjects.h"
#include "text/formats/ParaText.h"
#include "text/formats/TextContainers.h"
#include "text/layout/TextFrame.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace gallery {
namespace {

// Shows the score in the frame "Score" after its label "Score: ".
constexpr const char* kShowScore = "x = ChangeText(\"Score\", 1, 8, 100, Trim(Str(score)), 1)\n";

// Builds script.qzr: an animation page that counts clicks, then three slides that show the count.
// Gives back what SaveTitle returns for it.
fs::path WriteScript(const fs::path& folder) {
  RegisterShapeClasses();
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 640, 480, 0xFFFFFF);
  // The count is declared in the title's own script, not in a page's program, because the click
  // program on Anim raises it and the slides' timed programs read it after the page has changed.
  doc.m_strScriptText = "PUBLIC score AS INTEGER\nscore = 0\n";
  // Slide1 is given by name as the page the Right key turns to, so it can be named here before the
  // loop below adds it.
  PageNODE* anim = AddPage(doc, "Anim", 0xEEF4FA, "Slide1");
  AddTextFrame(anim, "Heading", RECT{20, 12, 620, 60}, {{Size(24) + Align(0), u"Click the green box as the ball rolls"}},
               0xEEF4FA);
  AddBox(anim, "Track", RECT{20, 250, 620, 256}, 0x808080);
  AddBox(anim, "Ball", RECT{30, 190, 90, 250}, 0xD03030);
  // One program does both steps in order: it adds one, then rewrites the text, so the number shown
  // already includes this click.
  OnClick(AddBox(anim, "Plus", RECT{480, 360, 620, 460}, 0x30B040),
          (std::string("score = score + 1\n") + kShowScore).c_str());
  // The label "Score: " is seven characters long, so the 8 in kShowScore is the place of the
  // digit. A label of another length needs that number changed too.
  AddTextFrame(anim, "Score", RECT{20, 380, 300, 440}, {{Size(24) + Align(15), u"Score: 0"}});
  // The ball rolls 20 steps of 20 pixels, a tenth of a second apart.
  qztest::AddTimedProgram(anim, 5, "FOR i = 1 TO 20\n  x = OffsetObject(1, \"Ball\", 20, 0)\n  x = Delay(0.1)\nNEXT\n");
  // The three arrays run in parallel: entry i of each describes the same slide, and the loop's
  // count of 3 must match their length.
  const char* slides[] = {"Slide1", "Slide2", "Slide3"};
  const int colours[] = {0xF0C040, 0x40A0E0, 0xA060C0};
  const char16_t* captions[] = {u"Spring", u"Summer", u"Autumn"};
  for (int i = 0; i < 3; ++i) {
    PageNODE* slide = AddPage(doc, slides[i], 0xFFFFFF, nullptr);
    PageSCRIPT* settings = slide->GetPageScript();
    // The last slide gets no automatic link, so the show stops there. It also keeps slides[i + 1]
    // within the array, as i = 2 would read a fourth name.
    if (i < 2) {
      settings->AfterEnter = 1;  // held a second once entered, then on
      // Counted in tenths of a second, so 10 is the one second held.
      settings->HoldTime = 10;
      settings->AutoLink.reset(new LinkSCRIPT);
      settings->AutoLink->Type = 2;
      settings->AutoLink->PageName = slides[i + 1];
    }
    // Each picture is 80 pixels narrower than the one before but keeps its centre at x = 320: 80
    // to 560, 120 to 520, then 160 to 480. Width and colour both tell the slides apart in a frame.
    EnterWith(AddBox(slide, "Picture", RECT{80 + 40 * i, 60, 560 - 40 * i, 340}, colours[i]), 0, 2, 5);
    AddTextFrame(slide, "Caption", RECT{20, 360, 620, 410}, {{Size(28) + Align(0), captions[i]}});
    // The question mark sits at the eighth place, where the timed program below writes the score.
    // If it is still there in a picture, the program has not run. The frame must be called "Score"
    // on every slide because kShowScore finds it by that name.
    AddTextFrame(slide, "Score", RECT{20, 420, 300, 470}, {{Size(20) + Align(15), u"Score: ?"}});
    qztest::AddTimedProgram(slide, 1, kShowScore);
  }
  return SaveTitle(doc, folder / "script.qzr");
}

// Appends one entry to a flat list. The tree comes from the order and the levels alone, so an
// entry has to follow the one it hangs under. Nothing here deletes the item after it is added.
MenuITEM* AddMenuItem(ScriptARRAY* menus, int level, int id, const char* text, const char* program) {
  auto* item = new MenuITEM;
  item->Level = level;
  item->ID = id;
  item->String = text;
  // An entry that only opens a further menu passes null and keeps no feedback at all.
  if (program) {
    item->Feedback.reset(new FeedbackSCRIPT);
    item->Feedback->ProgramText = program;
  }
  menus->Add(item);
  return item;
}

// Writes two sounds and two titles into one folder, since the titles and programs refer to each
// other by bare file name. An empty path comes back if a sound or the second title can't be
// written.
fs::path WriteQuiz(const fs::path& folder) {
  RegisterShapeClasses();
  if (!WriteBytes(folder / "right.wav", ToneWave(660, 0.8)) || !WriteBytes(folder / "wrong.wav", ToneWave(220, 0.8)))
    return {};
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 640, 480, 0xFFFFFF);
  auto* menus = new ScriptARRAY(CLS_MENUITEM);
  // Levels 0, 1, 2, 2, 1 give Quiz holding "Go to" and "Other title", with Question and Planets
  // inside "Go to".
  AddMenuItem(menus, 0, 0, "Quiz", nullptr);
  AddMenuItem(menus, 1, 0, "Go to", nullptr);
  AddMenuItem(menus, 2, 1, "Question", "x = GotoNamedPage(\"Question\", 0)\n");
  AddMenuItem(menus, 2, 2, "Planets", "x = GotoNamedPage(\"Planets\", 0)\n");
  AddMenuItem(menus, 1, 3, "Other title", "x = PlayOtherTitle(\"second.qzr\", 0, \"\", 0)\n");
  // The title script takes over the array here, so it must not be deleted separately.
  doc.m_pTitleScript->Menus.reset(menus);

  PageNODE* question = AddPage(doc, "Question", 0xF4F4FF, nullptr);
  // The frame is kept in a variable because the hot text is attached to it below. The colour codes
  // carry the address of a StandardColor entry as a number, one before the hot word and another to
  // change back after it, so those entries must outlive the document's use of them.
  ShapeTxtFRAME* ask = AddTextFrame(
      question, "Ask", RECT{20, 20, 620, 120},
      {{Size(24) + Align(15), u"Which planet is the largest?"},
       {Size(18) + Align(15), u"Not sure? Read about the " + Code(kHotTextKind, 0, 1) + Code(8, 0, reinterpret_cast<std::intptr_t>(&StandardColor(5))) +
                                  u"planets" + Code(134, 31, 0) + Code(8, 0, reinterpret_cast<std::intptr_t>(&StandardColor(0))) + u" first."}},
      0xF4F4FF);
  auto* hot = new HotTXT;
  // Must equal the 1 in the hot text code inside the paragraph above, which ties the word
  // "planets" to this entry.
  hot->ID = 1;
  hot->Feedback.reset(new FeedbackSCRIPT);
  // The hot word leads to Planets through a link script, while the menu reaches the same page
  // through a program, so both ways are exercised.
  hot->Feedback->LinkScript.reset(new LinkSCRIPT);
  hot->Feedback->LinkScript->Type = 2;
  hot->Feedback->LinkScript->PageName = "Planets";
  ask->HotTxtArray->Add(hot);
  // Mars and Venus share this. The text is replaced from its first place, not after a label as
  // with the score, so the whole prompt gives way to the message.
  const char* wrong = "x = PlaySimpleSound(\"wrong.wav\")\nx = ChangeText(\"Answer\", 1, 1, 100, \"Not quite - try again.\", 1)\n";
  AddButton(question, "Mars", RECT{40, 160, 200, 200}, "Mars", wrong);
  AddButton(question, "Jupiter", RECT{240, 160, 400, 200}, "Jupiter",
            "x = PlaySimpleSound(\"right.wav\")\nx = GotoNamedPage(\"Right\", 0)\n");
  AddButton(question, "Venus", RECT{440, 160, 600, 200}, "Venus", wrong);
  AddTextFrame(question, "Answer", RECT{40, 240, 600, 290}, {{Size(20) + Align(0), u"Choose an answer."}});
  AddButton(question, "Other", RECT{440, 400, 600, 440}, "Other title", "x = PlayOtherTitle(\"second.qzr\", 0, \"\", 0)\n");

  PageNODE* planets = AddPage(doc, "Planets", 0x101830, nullptr);
  AddTextFrame(planets, "Heading", RECT{20, 20, 620, 70}, {{Size(24) + Align(0), u"The planets by size"}}, 0xD0D8F0);
  const int sizes[] = {20, 36, 160, 120};
  const int colours[] = {0xB05030, 0x4070D0, 0xD0A060, 0xE0C080};
  // The step adds the width of the box just drawn before i moves on, so the order of its two parts
  // matters. The left edges come to 40, 90, 156 and 346, with 30 pixels between boxes, all centred
  // on y = 260. The value 2 * i gives each box a different entry setting: 0, 2, 4 and 6.
  for (int i = 0, x = 40; i < 4; x += sizes[i] + 30, ++i)
    EnterWith(AddBox(planets, "Planet", RECT{x, 260 - sizes[i] / 2, x + sizes[i], 260 + sizes[i] / 2}, colours[i]),
              2 * i, 4, 4);
  AddButton(planets, "Back", RECT{480, 420, 620, 460}, "Back", "x = GotoNamedPage(\"Question\", 0)\n");

  PageNODE* right = AddPage(doc, "Right", 0xE8FFE8, nullptr);
  PageSCRIPT* settings = right->GetPageScript();
  // The page has a transition of its own besides the star's, which is why the test looks at it
  // both before and after the star enters.
  settings->EnterOption = 2;
  AddTextFrame(right, "Well", RECT{20, 160, 620, 240}, {{Size(32) + Align(0), u"Right: Jupiter!"}}, 0xE8FFE8);
  EnterWith(AddBox(right, "Star", RECT{280, 280, 360, 360}, 0xF0C020), 3, 8, 6);

  VelmoraDoc other;
  qztest::SetPlainWindow(other, 640, 480, 0xFFFFFF);
  PageNODE* hello = AddPage(other, "Hello", 0xFFF0E0, nullptr);
  AddTextFrame(hello, "Note", RECT{20, 180, 620, 260}, {{Size(28) + Align(0), u"A second title, back soon"}}, 0xFFF0E0);
  // The second title has no button: this timed program alone leads back, and its file name must
  // match the one the quiz is saved under.
  qztest::AddTimedProgram(hello, 10, "x = PlayOtherTitle(\"quiz.qzr\", 0, \"\", 0)\n");
  if (SaveTitle(other, folder / "second.qzr").empty()) return {};
  return SaveTitle(doc, folder / "quiz.qzr");
}

TEST(Gallery, ScriptPage) {
  // The clicks at (550, 410) and (590, 440) fall inside Plus and bring the score to 2. The one at
  // (300, 100) misses it and must not count.
  CheckTitle({"script", WriteScript,
              "t=1000 click 550 410\nt=1300 click 590 440\nt=1600 key A\nt=1700 click 300 100\n"
              "t=4000 key RIGHT\nt=4600 click 320 200\nt=4800 key A\n",
              7500, 500,
              {{1, "the ball rolling, the first click counted"},
               {5, "the ball a step from the end of its track"},
               {7, "the first slide"},
               {9, "the second slide"},
               {13, "the last slide with the score kept"}}});
}

// Points are pixels of the frames, the menu bar's 18 above the page.
TEST(Gallery, Quiz) {
  // Subtract 18 from y to find the target: the click at (120, 198) is (120, 180) on the page,
  // inside Mars, and (550, 455) is (550, 437), inside Back. The click at (14, 8) stays in the menu
  // bar itself. Moving a button or the bar means working these points out again.
  CheckTitle({"quiz", WriteQuiz,
              "t=1000 click 120 198\nt=1100 click 520 198\nt=1150 click 120 198\n"  // quick clicks that sound
              "t=2000 click 213 120\n"                                          // the hot word
              "t=3500 click 550 455\n"                                          // back
              "t=4000 click 14 8\nt=4300 move 40 30\nt=4800 click 140 47\n"      // Quiz > Go to > Planets
              "t=6000 click 550 455\n"                                          // back
              "t=6500 click 520 438\n"                                          // the other title, and back
              "t=8500 click 320 198\n",                                         // the right answer
              11000, 500,
              {{3, "the question answered wrongly"},
               {4, "the third quick click's button let go while its tone sounds"},
               {7, "the menu of two levels open"},
               {9, "the planets, reached by the menu"},
               {12, "the second title"},
               {15, "the question again"},
               {17, "right, before the star enters"},
               {20, "right"}}});
}

}  // namespace
}  // namespace gallery
