// The gallery's pages of text: an English page and a Chinese lesson, each
// a few pages turned by the Right key.
#include <gtest/gtest.h>

#include "shapes/ShapeClasses.h"
#include "tests/gallery/Gallery.h"
#include "tests/gallery/GalleryPages.h"
#include "tests/support/TitleObjects.h"
#include "text/formats/TextContainers.h"

namespace fs = std::filesystem;

namespace gallery {
namespace {

// The text marks a tab with character 29, not with the usual '\t'.
constexpr char16_t kTab = 29;
// A string rather than a character, so that it can be joined between two literals with +. The
// parentheses matter: they make one copy of kTab, while braces would make two characters, 1 and
// 29.
const std::u16string kT(1, kTab);

// Two pages of English: running prose (a centred heading, justified and
// hyphenated paragraphs in two frames, a centred closing line); then words
// from other languages and signs (accents, degrees, plus-minus, Greek and
// Russian words, curly quotes).
fs::path WriteEnglish(const fs::path& folder) {
  RegisterShapeClasses();
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 640, 480, 0xFFFFFF);
  // The Right key's target is given by name, so World may be added further down. The names must
  // stay the same in both places.
  PageNODE* prose = AddPage(doc, "Prose", 0xFAF6EE, "World");
  AddTextFrame(prose, "Heading", RECT{20, 16, 620, 70}, {{Size(28) + Align(0), u"The Water Cycle"}}, 0xFAF6EE);
  // Codes put before a paragraph's text set its look: Align(2) justifies, Align(0) centres and
  // Align(15) keeps lines flush left. Each paragraph carries its own set, so the prefix is
  // repeated for every one.
  const std::u16string body = Size(16) + Align(2) + Language(0);
  // Left and Right are both 290 pixels wide with 20 between them. Columns this narrow, filled with
  // long words such as "precipitation", give the justified lines reason to break inside words.
  AddTextFrame(prose, "Left", RECT{20, 80, 310, 400},
               {{body,
                 u"Water evaporates from oceans, lakes and rivers when the sun warms them. The vapour rises, cools "
                 u"and condenses into tiny droplets that gather as clouds."},
                {body,
                 u"When the droplets grow heavy enough they fall back as rain, sleet or snow: precipitation "
                 u"replenishes groundwater, glaciers and the streams that carry it home again."}});
  // Two alignments in one frame: the flush left line must not take on the justification of the
  // paragraph above it.
  AddTextFrame(prose, "Right", RECT{330, 80, 620, 400},
               {{body,
                 u"Transpiration from plants adds a surprising amount of moisture: a single oak tree can release "
                 u"hundreds of litres on a summer day, contributing substantially to the atmosphere."},
                {Size(16) + Align(15) + Language(0), u"Short lines stay flush left."}});
  AddTextFrame(prose, "Closing", RECT{20, 410, 620, 460}, {{Size(18) + Align(0), u"Nothing is lost; it only moves."}},
               0xE8F0F8);
  PageNODE* world = AddPage(doc, "World", 0xFFFFFF, nullptr);
  AddTextFrame(world, "Heading", RECT{20, 16, 620, 70}, {{Size(28) + Align(0), u"Words from Abroad"}});
  const std::u16string left = Size(18) + Align(15);
  AddTextFrame(world, "Words", RECT{20, 80, 620, 460},
               {{left, u"A na\u00EFve caf\u00E9 owner in S\u00E3o Paulo wrote his r\u00E9sum\u00E9 \u00E0 la fran\u00E7aise."},
                {left, u"Water boils at 100 \u00B0C; the scale reads 20 \u00B1 0.5 \u00B0C today."},
                {left, u"Greek: \u03B1\u03BB\u03C6\u03AC\u03B2\u03B7\u03C4\u03BF (alphabet), \u03C6\u03C9\u03C2 (light)."},
                {left, u"Russian: \u043C\u0438\u0440 (peace), \u0441\u043F\u0430\u0441\u0438\u0431\u043E (thank you)."},
                {left, u"\u201CQuoted,\u201D she said, \u2018and quoted again.\u2019"}});
  return SaveTitle(doc, folder / "english.qzr");
}

// A Chinese lesson: prose with readings above the ideographs, a line of
// pinyin in the text, bullets; then a poem set vertically beside a table of
// words laid out with tabs.
fs::path WriteChinese(const fs::path& folder) {
  RegisterShapeClasses();
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 640, 480, 0xFFFFFF);
  PageNODE* lesson = AddPage(doc, "Lesson", 0xFFF8E8, "Poem");
  AddTextFrame(lesson, "Heading", RECT{20, 12, 620, 64},
               {{Size(28) + Align(0), u"\u7B2C\u4E00\u8BFE\u3000\u95EE\u5019"}}, 0xFFF8E8);
  // Code(19, 1) asks for the readings above the ideographs. The string holds no pinyin itself,
  // unlike the next frame.
  AddTextFrame(lesson, "Readings", RECT{20, 70, 620, 190},
               {{Size(24) + Align(15), Code(19, 1) + u"\u6211\u4EEC\u6BCF\u5929\u65E9\u4E0A\u8BF4\u4F60\u597D\u3002"}});
  // Here the pinyin is ordinary text between full-width brackets, so accented Latin letters and
  // ideographs have to share a line.
  AddTextFrame(lesson, "Pinyin", RECT{20, 196, 620, 250},
               {{Size(20) + Align(15), u"\u4F60\u597D\uFF08n\u01D0 h\u01CEo\uFF09\uFF0C\u8C22\u8C22\uFF08xi\u00E8xie\uFF09\u3002"}});
  const std::u16string bullet = Size(20) + Align(15);
  // The bullets are plain characters at the start of each paragraph (a star, a filled and an open
  // circle), not a list setting, so they depend on the font having them.
  AddTextFrame(lesson, "Bullets", RECT{20, 256, 620, 460},
               {{bullet, u"\u2605 \u751F\u8BCD\uFF1A\u4F60\u3001\u597D\u3001\u8C22"},
                {bullet, u"\u25CF \u8BFE\u6587\uFF1A\u5927\u58F0\u6717\u8BFB\u4E09\u904D"},
                {bullet, u"\u25CB \u7EC3\u4E60\uFF1A\u548C\u540C\u5B66\u4E92\u76F8\u95EE\u5019"}});
  PageNODE* poem = AddPage(doc, "Poem", 0xF0F4FF, nullptr);
  // The last argument sets the frame vertically. The colour comes before it in the call and so has
  // to be given as well. The title is larger than the four lines of verse, 28 against 24.
  AddTextFrame(poem, "Poem", RECT{300, 20, 620, 460},
               {{Size(28) + Align(15), u"\u9759\u591C\u601D"},
                {Size(24) + Align(15), u"\u5E8A\u524D\u660E\u6708\u5149\uFF0C"},
                {Size(24) + Align(15), u"\u7591\u662F\u5730\u4E0A\u971C\u3002"},
                {Size(24) + Align(15), u"\u4E3E\u5934\u671B\u660E\u6708\uFF0C"},
                {Size(24) + Align(15), u"\u4F4E\u5934\u601D\u6545\u4E61\u3002"}},
               0xFFFFF0, true);
  // Every row carries the same tab stop and exactly one tab character, which lines up the second
  // column whether it holds ideographs or English words.
  const std::u16string row = Size(20) + Align(15) + LeftTab(110);
  AddTextFrame(poem, "Table", RECT{20, 20, 280, 300},
               {{row, u"\u5B57" + kT + u"\u610F\u601D"},
                {row, u"\u6708" + kT + u"moon"},
                {row, u"\u971C" + kT + u"frost"},
                {row, u"\u4E61" + kT + u"home"}});
  return SaveTitle(doc, folder / "chinese.qzr");
}

TEST(Gallery, EnglishPage) {
  // The only input is the Right key at 1500, which turns from Prose to World, so the two pictures
  // checked show one page each.
  CheckTitle({"english", WriteEnglish, "t=1500 key RIGHT\n", 2500, 500,
              {{1, "prose: centred heading, justified paragraphs"},
               {3, "words from abroad"}}});
}

TEST(Gallery, ChineseLesson) {
  // As in the English test, one press of Right separates the two pictures: the lesson before it,
  // the poem and table after.
  CheckTitle({"chinese", WriteChinese, "t=1500 key RIGHT\n", 2500, 500,
              {{1, "lesson: readings above, pinyin in the line, bullets"}, {3, "vertical poem and a table with tabs"}}});
}

}  // namespace
}  // namespace gallery
