// The pointer over a text frame in play: hot text with its response and
// cursor, and the scroll bar's arrows (with the half-second repeat), page
// areas and thumb. Input that arrives while a scroll loop runs is scheduled
// on the virtual clock; timed actions look at the frame while the loop runs.
#include <functional>
#include <map>

#include "player/PagePaint.h"
#include "render/WinDC.h"
#include "tests/player/InteractionFixture.h"
#include "text/formats/ParaText.h"
#include "text/formats/TextDefaults.h"
#include "text/layout/LayoutLines.h"
#include "text/layout/TextFrame.h"
#include "text/layout/Typesetter.h"

using namespace qztest;

namespace {

// Western characters half the size wide, the rest the full size.
int HalfWidthAdvance(DWORD code, const GlyphSPEC* spec) { return code >= 0x3000 ? spec->height : spec->width / 2; }

// Runs actions when the virtual clock reaches their times.
class TimedACTIONS : public HeadlessClockObserver {
 public:
  void At(std::uint32_t time, std::function<void()> action) { actions_.emplace(time, std::move(action)); }
  bool NextTime(std::uint32_t& time) override {
    if (actions_.empty()) return false;
    time = actions_.begin()->first;
    return true;
  }
  void OnTime(std::uint32_t now) override {
    while (!actions_.empty() && static_cast<std::int32_t>(actions_.begin()->first - now) <= 0) {
      auto action = std::move(actions_.begin()->second);
      actions_.erase(actions_.begin());
      action();
    }
  }

 private:
  std::multimap<std::uint32_t, std::function<void()>> actions_;
};

constexpr int kHotId = 7;
constexpr int kLines = 20;
constexpr RECT kFrameBox{20, 20, 220, 180};
constexpr int kCharWidth = 12;  // size 24, half width

class TextFrameMouseTEST : public InteractionFIXTURE {
 protected:
  void SetUp() override {
    InteractionFIXTURE::SetUp();
    InitLayoutLineStore();
    RegisterTextClasses();
    g_pTextDefaults = new TarvinDocINFO;
    SetGlyphMetrics(&HalfWidthAdvance, nullptr);
    backend->SetClockObserver(&timed);
    auto doc = NewDoc();
    PageNODE* page = AddLoadedPage(*doc, "P");
    AddLoadedPage(*doc, "Second");
    object = static_cast<ObjectNODE*>(page->AddNewChild());
    object->m_strName = "frame";
    object->m_nClassCode = CLS_SHAPETXTFRAME;
    object->SetObject(MakeFrame());
    SettingsOf(object)->LBDown.reset(Program("frame-down"));
    Play(std::move(doc));
    TickAfter(20);
    runner.log.clear();
    ASSERT_NE(Frame(), nullptr);
    ASSERT_NE(RunRecords(Frame()->TextInfo()->m_nLayout), nullptr) << "the shown frame keeps its lines";
    ASSERT_EQ(Frame()->TotalLines, kLines);
  }
  void TearDown() override {
    if (backend) backend->SetClockObserver(nullptr);
    InteractionFIXTURE::TearDown();
    SetGlyphMetrics(nullptr, nullptr);
    delete g_pTextDefaults;
    g_pTextDefaults = nullptr;
    FreeLayoutLineStore();
  }

  // A frame with a scroll bar and one line per paragraph; the first line is
  // "Click here" with "here" as hot text.
  static ShapeTxtFRAME* MakeFrame() {
    auto* frame = new ShapeTxtFRAME(kFrameBox.left, kFrameBox.top, kFrameBox.right, kFrameBox.bottom);
    frame->ScrollBar = 1;
    frame->BrushColor1 = 0xFFFFFF;
    FrameTxtINFO* holder = frame->GetTextInfo(1);
    holder->m_pText = new StringINFO;
    auto* section = static_cast<ParaSECTION*>(holder->m_pText->m_Sections.AddNew());
    const std::u16string size = {0x81C, 24, 0};
    auto add = [&](const std::u16string& text) {
      auto* p = static_cast<ParaGRAPH*>(section->m_Paragraphs.AddNew());
      p->SetContent(reinterpret_cast<const WCHAR*>(size.data()), static_cast<int>(size.size()),
                    reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()));
    };
    WCHAR code[16];
    std::u16string first = u"Click ";
    first.append(reinterpret_cast<const char16_t*>(code), MakeFormatCode(code, kHotTextKind, 0, kHotId));
    first += u"here";
    first.append(reinterpret_cast<const char16_t*>(code), MakeFormatCode(code, 134, 31, 0));
    first += u" now";
    add(first);
    for (int i = 1; i < kLines; ++i) add(u"Line " + std::u16string(1, static_cast<char16_t>('A' + i)));
    // One record without a response, then the one that answers.
    auto* silent = new HotTXT;
    silent->ID = kHotId;
    frame->HotTxtArray->Add(silent);
    auto* hot = new HotTXT;
    hot->ID = kHotId;
    hot->Feedback.reset(Program("hot"));
    frame->HotTxtArray->Add(hot);
    return frame;
  }

  PlayNODE* Node() { return NodeOf(object); }
  ShapeTxtFRAME* Frame() { return dynamic_cast<ShapeTxtFRAME*>(Node()->GetDrawObject()); }
  RECT Bar(int which) {
    RECT r[6];
    Frame()->GetScrollBarRects(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
    return r[which];
  }
  static POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  // A client point on the first laid-out line, so many characters in.
  POINT OnFirstLine(int chars) {
    const LayoutLINE* run = RunRecords(Frame()->TextInfo()->m_nLayout);
    const LayoutLINE* line = run;
    while (line < run + run->Slack && line->Kind() != LL_TEXT) ++line;
    const RECT bound = Frame()->GetBoundRect();
    return POINT{bound.left + line->StartX + chars * kCharWidth + kCharWidth / 2,
                 bound.top + (line->Box[1] + line->Box[3]) / 2};
  }

  BackendEvent Event(BackendEvent::Kind kind, POINT p) {
    BackendEvent e;
    e.kind = kind;
    e.x = p.x;
    e.y = p.y;
    e.button = kind == BackendEvent::Kind::MouseMove ? 0 : 1;
    return e;
  }
  void UpAt(std::uint32_t time, POINT p) { backend->Schedule(time, Event(BackendEvent::Kind::MouseUp, p)); }
  void MoveAt(std::uint32_t time, POINT p) { backend->Schedule(time, Event(BackendEvent::Kind::MouseMove, p)); }
  void Down(POINT p) {
    MoveTo(p.x, p.y);
    Mouse(BackendEvent::Kind::MouseDown, p.x, p.y);
  }
  void ExpectPlayOn() {
    EXPECT_EQ(view->m_bEventsEnabled, 1);
    EXPECT_EQ(view->m_bPageTimersOn, 1);
    EXPECT_EQ(view->m_bReleaseQueueOn, 1);
    EXPECT_EQ(ThePlayerGuards().mouseButton, 0);
    EXPECT_EQ(Frame()->Attr & 6, 0);
  }

  TimedACTIONS timed;
  ObjectNODE* object = nullptr;
};

TEST_F(TextFrameMouseTEST, HotTextRunsItsResponseAndShowsTheCursor) {
  const POINT hot = OnFirstLine(7), plain = OnFirstLine(1), after = OnFirstLine(12);
  EXPECT_EQ(view->IsOnHotText(Node(), hot), 1);
  EXPECT_EQ(view->IsOnHotText(Node(), plain), 0);
  EXPECT_EQ(view->IsOnHotText(Node(), after), 0);
  MoveTo(hot.x, hot.y);
  EXPECT_EQ(view->m_nCursorId, 1006);
  MoveTo(plain.x, plain.y);
  EXPECT_EQ(view->m_nCursorId, 1000) << "a frame with a mouse response shows its own cursor";

  // A click on the hot word runs the record that has a response, and the
  // click ends there; elsewhere it goes on to the frame's button-down.
  Click(hot.x, hot.y);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"hot"}));
  EXPECT_EQ(runner.eventsSeen, (std::vector<int>{0}));
  backend->Advance(600);
  runner.log.clear();
  Click(plain.x, plain.y);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"frame-down"}));
  ExpectPlayOn();

  // Without interaction the hot text is neither found nor clicked.
  Node()->m_nInteractEnabled = 0;
  EXPECT_EQ(view->IsOnHotText(Node(), hot), 0);
  EXPECT_EQ(view->ClickHotText(Node(), hot), 0);
}

// Lines laid out with the frame standing elsewhere than with its bound at
// (0, 0), as a frame too tall for whole images lays them out at the part
// around the window: the hot word is found under the pointer all the same,
// whichever way the lines lie from it.
TEST_F(TextFrameMouseTEST, HotTextIsFoundWhereverTheLinesWereLaidOut) {
  const POINT hot = OnFirstLine(7), plain = OnFirstLine(1);
  HDC screen = ::GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 400);
  HGDIOBJ original = SelectObject(memory, bitmap);
  // Drawn where the frame meets the bitmap, so that its lines are laid out.
  for (const POINT shift : {POINT{-150, -160}, POINT{130, 10}, POINT{0, 170}}) {
    Frame()->UpdateLayout();
    {
      WinDC target(memory, 1);
      DrawObjectAt(Frame(), &target, shift.x, shift.y);
    }
    ASSERT_NE(RunRecords(Frame()->TextInfo()->m_nLayout), nullptr);
    const POINT laidOut = FrameLayoutShift(Frame());
    EXPECT_EQ(laidOut.x, -shift.x) << "the lines lie where the frame was drawn";
    EXPECT_EQ(laidOut.y, -shift.y);
    EXPECT_EQ(view->IsOnHotText(Node(), hot), 1) << shift.x << "," << shift.y;
    EXPECT_EQ(view->IsOnHotText(Node(), plain), 0) << shift.x << "," << shift.y;
  }
  SelectObject(memory, original);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
}

TEST_F(TextFrameMouseTEST, HotTextFollowsTheScrolledLines) {
  const POINT hot = OnFirstLine(7);
  ASSERT_EQ(view->ScrollTextFrame(Node(), 1), 1);
  EXPECT_EQ(view->ScrollTextFrame(Node(), -5), 1);
  EXPECT_EQ(view->ScrollTextFrame(Node(), -1), 0) << "at the first line";
  ASSERT_EQ(view->ScrollTextFrame(Node(), 1), 1);
  EXPECT_EQ(view->IsOnHotText(Node(), hot), 0) << "the hot line scrolled out of view";
  ASSERT_EQ(view->ScrollTextFrame(Node(), -1), 1);
  EXPECT_EQ(view->IsOnHotText(Node(), hot), 1);
}

TEST_F(TextFrameMouseTEST, ArrowScrollsOneLineThenRepeatsAfterHalfASecond) {
  const RECT down = Bar(2);
  const POINT at = Middle(down);
  // A short click: one line.
  const std::uint32_t t0 = backend->Now();
  UpAt(t0 + 100, at);
  Down(at);
  EXPECT_EQ(Frame()->StartLine, 1);
  EXPECT_EQ(runner.log.size(), 0u) << "a scroll bar click runs no response";
  ExpectPlayOn();
  EXPECT_EQ(::GetCapture(), nullptr);

  // Held: one line at once, none more until half a second has passed, then
  // one every 50 ms of the clock (not one a pass of the loop, which costs a
  // millisecond on the headless clock); the arrow looks pressed while held
  // and the pointer is on it.
  backend->Advance(1000);
  const std::uint32_t t1 = backend->Now();
  int at400 = -1, at700 = -1, bitHeld = 0, bitOff = -1, bitBack = 0;
  std::uint32_t pressedLook = 0;
  timed.At(t1 + 400, [&] {
    at400 = Frame()->StartLine;
    bitHeld = Frame()->Attr & 0x04;
    pressedLook = Pixel(at.x, at.y);
    EXPECT_EQ(view->m_bEventsEnabled, 0);
  });
  timed.At(t1 + 520, [&] { at700 = Frame()->StartLine; });
  int at640 = -1;
  timed.At(t1 + 640, [&] { at640 = Frame()->StartLine; });
  MoveAt(t1 + 530, POINT{300, 250});
  timed.At(t1 + 540, [&] { bitOff = Frame()->Attr & 0x04; });
  MoveAt(t1 + 550, at);
  timed.At(t1 + 560, [&] { bitBack = Frame()->Attr & 0x04; });
  UpAt(t1 + 1600, at);
  Down(at);
  EXPECT_EQ(at400, 2);
  EXPECT_EQ(bitHeld, 0x04);
  EXPECT_EQ(pressedLook, 0x808080u);
  EXPECT_EQ(at700, 3) << "the first repeat, right after half a second";
  EXPECT_EQ(at640, 5) << "then one line every 50 ms (none while the pointer was away)";
  EXPECT_EQ(bitOff, 0) << "the pointer left the arrow";
  EXPECT_EQ(bitBack, 0x04);
  EXPECT_EQ(Frame()->StartLine, kLines - 1) << "repeating stops at the last line";
  ExpectPlayOn();
  EXPECT_EQ(Pixel(at.x, at.y), 0xE0E0E0u);

  // The up arrow, clicked twice within the double-click time: two lines.
  backend->Advance(1000);
  const POINT up = Middle(Bar(1));
  const std::uint32_t t2 = backend->Now();
  UpAt(t2 + 50, up);
  backend->Schedule(t2 + 150, Event(BackendEvent::Kind::MouseDown, up));
  UpAt(t2 + 200, up);
  Down(up);
  EXPECT_EQ(Frame()->StartLine, kLines - 3);
  ExpectPlayOn();
}

TEST_F(TextFrameMouseTEST, PageAreasAndThumb) {
  // Page down, page up.
  POINT area = Middle(Bar(5));
  UpAt(backend->Now() + 50, area);
  Down(area);
  // Lines are 56 pixels apart: the third line is the last one that starts
  // inside the frame, and it comes to the top.
  const int paged = Frame()->StartLine;
  EXPECT_EQ(paged, 2);
  ExpectPlayOn();
  backend->Advance(1000);
  area = Middle(Bar(4));
  UpAt(backend->Now() + 50, area);
  Down(area);
  EXPECT_EQ(Frame()->StartLine, 0);

  // Held in the page-down area: after half a second it pages on while the
  // pointer stays below the thumb.
  backend->Advance(1000);
  area = POINT{Middle(Bar(5)).x, Bar(2).top - 2};
  int at400 = -1;
  const std::uint32_t t0 = backend->Now();
  timed.At(t0 + 400, [&] { at400 = Frame()->StartLine; });
  UpAt(t0 + 900, area);
  Down(area);
  EXPECT_EQ(at400, paged);
  EXPECT_GT(Frame()->StartLine, paged);
  ExpectPlayOn();

  // The thumb follows the pointer inside the bar and keeps the offset at
  // which it was taken.
  backend->Advance(1000);
  view->ScrollTextFrame(Node(), -Frame()->StartLine);
  view->LoadNodeImages(Node(), 0);
  const RECT thumb = Bar(3);
  const POINT take{Middle(thumb).x, thumb.top + 2};
  const std::uint32_t t1 = backend->Now();
  const RECT bar = Bar(0);
  const int track = (kFrameBox.bottom - 27) - (kFrameBox.top + 27);
  MoveAt(t1 + 50, POINT{take.x, take.y + track / 2});
  int middle = -1;
  timed.At(t1 + 60, [&] { middle = Frame()->StartLine; });
  MoveAt(t1 + 70, POINT{bar.left - 30, take.y + track});  // outside the bar: no change
  MoveAt(t1 + 80, POINT{take.x, bar.bottom - 1});
  MoveAt(t1 + 85, POINT{take.x, bar.bottom + 40});  // below the bar: no change
  UpAt(t1 + 90, POINT{take.x, bar.bottom + 40});
  Down(take);
  EXPECT_EQ(middle, kLines / 2);
  EXPECT_EQ(Frame()->StartLine, kLines - 1);
  ExpectPlayOn();
}

TEST_F(TextFrameMouseTEST, ScrollLoopsEndWhenTheCaptureIsLost) {
  // Neither loop gets its button-up: losing the capture ends them.
  const POINT thumb = Middle(Bar(3));
  timed.At(backend->Now() + 300, [] { ReleaseCapture(); });
  Down(thumb);
  ExpectPlayOn();
  const POINT arrow = Middle(Bar(2));
  timed.At(backend->Now() + 1500, [] { ReleaseCapture(); });
  Down(arrow);
  EXPECT_EQ(Frame()->StartLine, kLines - 1);
  ExpectPlayOn();
  const POINT page = Middle(Bar(4));
  timed.At(backend->Now() + 300, [] { ReleaseCapture(); });
  Down(page);
  ExpectPlayOn();
  // The button-up that comes later finds nothing pressed.
  Mouse(BackendEvent::Kind::MouseUp, page.x, page.y);
  EXPECT_TRUE(runner.log.empty());
}

// A loop whose window goes away returns without touching the view, its
// nodes or the frame (all freed with the window).
class TextFrameDestroyTEST : public TextFrameMouseTEST, public ::testing::WithParamInterface<int> {};

TEST_P(TextFrameDestroyTEST, ScrollLoopEndsWhenTheWindowIsDestroyed) {
  const POINT at = Middle(Bar(GetParam()));
  timed.At(backend->Now() + 700, [&] {
    ::DestroyWindow(hwnd);
    view = nullptr;
  });
  Down(at);
  EXPECT_EQ(view, nullptr);
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(ThePlayerGuards().mouseButton, 0);
}

// The down arrow, the thumb and the page-down area.
INSTANTIATE_TEST_SUITE_P(Loops, TextFrameDestroyTEST, ::testing::Values(2, 3, 5));

}  // namespace
