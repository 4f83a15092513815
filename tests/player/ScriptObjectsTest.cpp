// Object built-ins against the headless player: a page with a rectangle, a
// polygon and a text frame driven by programs; properties by name, centres,
// text changes, searches and polygon node edits, painted at once or
// collected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/PlayRecords.h"
#include "shapes/DrawOBJ.h"
#include "shapes/LineShapes.h"
#include "tests/player/ScriptHostFixture.h"
#include "text/formats/ParaText.h"
#include "text/formats/TextDefaults.h"
#include "text/layout/LayoutLines.h"
#include "text/layout/TextFrame.h"
#include "text/layout/Typesetter.h"

namespace {

using qztest::ScriptHostTest;

int HalfSizeAdvance(DWORD code, const GlyphSPEC* spec) { return code >= 0x3000 ? spec->height : spec->width / 2; }


class ScriptObjectsTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    InitLayoutLineStore();
    RegisterTextClasses();
    g_pTextDefaults = new TarvinDocINFO;
    SetGlyphMetrics(&HalfSizeAdvance, nullptr);
  }
  void TearDown() override {
    ScriptHostTest::TearDown();
    SetGlyphMetrics(nullptr, nullptr);
    delete g_pTextDefaults;
    g_pTextDefaults = nullptr;
    FreeLayoutLineStore();
  }

  // A red rectangle "R" (20,20)-(60,60), a green pentagon "P", a text frame
  // "T" with the paragraphs given and a text frame "E" without text.
  void Start(const std::vector<std::u16string>& paragraphs = {u"abcdef"}) {
    auto doc = NewDoc();
    doc->m_strScriptText = kAnswerPublics;
    PageNODE* page = qztest::AddLoadedPage(*doc, "First");
    qztest::AddRectObject(page, "R", RECT{20, 20, 60, 60}, 0x0000FF);
    auto* polygon = new ShapePOLYGON;
    polygon->Path.reset(new CDWordArray);
    polygon->CurveFlag.reset(new CDWordArray);
    for (POINT p : {POINT{200, 20}, POINT{260, 60}, POINT{240, 120}, POINT{160, 120}, POINT{140, 60}}) {
      polygon->Path->Add(static_cast<DWORD>(p.x * 8));
      polygon->Path->Add(static_cast<DWORD>(p.y * 8));
      polygon->CurveFlag->Add(0);
    }
    polygon->BrushColor1 = 0x00FF00;
    polygon->PenLineType = 0;
    if (polygon->Fill) polygon->Fill->Type = FILL_SOLID;
    AddObject(page, "P", CLS_SHAPEPOLYGON, polygon);
    auto* frame = new ShapeTxtFRAME(20, 150, 200, 250);
    frame->GetTextInfo(0)->m_pText = qztest::MakeFrameText(paragraphs);
    frame->TextInfo()->m_pText->m_pOwner = frame;
    AddObject(page, "T", CLS_SHAPETXTFRAME, frame);
    AddObject(page, "E", CLS_SHAPETXTFRAME, new ShapeTxtFRAME(220, 150, 380, 250));
    Play(std::move(doc));
    for (int i = 0; i < 5; ++i) TickAfter(20);
    layer = view->m_pLayers->GetHeadNode();
    ASSERT_NE(layer, nullptr);
  }
  void AddObject(PageNODE* page, const char* name, int code, ScriptBASE* object) {
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = name;
    node->m_nClassCode = static_cast<WORD>(code);
    node->SetObject(object);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  }
  int Run(const char* program) { return RunProgram(program, layer, &response); }
  PlayNODE* Node(const char* name) {
    auto* object = static_cast<ObjectNODE*>(layer->m_pPage->FindChildByName(name));
    return object ? view->FindPlayNode(object, 0) : nullptr;
  }
  ShapePolyLINE* Poly() { return dynamic_cast<ShapePolyLINE*>(Node("P")->GetDrawObject()); }
  std::vector<POINT> PolyNodes() {
    std::vector<POINT> out;
    const CDWordArray& path = *Poly()->Path.get();
    for (int i = 0; i + 1 < path.GetSize(); i += 2)
      out.push_back(POINT{static_cast<std::int32_t>(path[i]), static_cast<std::int32_t>(path[i + 1])});
    return out;
  }
  ShapeTxtFRAME* Frame(const char* name = "T") { return dynamic_cast<ShapeTxtFRAME*>(Node(name)->GetDrawObject()); }
  ParaSECTION* Section(const char* name = "T") {
    FrameTxtINFO* h = Frame(name)->TextInfo();
    return h && h->m_pText ? h->m_pText->m_Sections.GetHeadNode() : nullptr;
  }
  // The units of paragraph n (1-based) of the frame's first section.
  std::u16string Units(int n, const char* name = "T") {
    ParaSECTION* s = Section(name);
    if (!s || n > s->m_Paragraphs.GetCount()) return u"<none>";
    auto* p = static_cast<ParaGRAPH*>(s->m_Paragraphs.GetAt(n - 1));
    return std::u16string(p->m_pText, p->m_pText + p->m_nLength);
  }
  void SetUnits(int n, const std::u16string& units) {
    auto* p = static_cast<ParaGRAPH*>(Section()->m_Paragraphs.GetAt(n - 1));
    p->ReplaceText(0, static_cast<int>(p->m_nLength), reinterpret_cast<const WCHAR*>(units.data()),
                   static_cast<int>(units.size()));
  }

  PlayPAGE* layer = nullptr;
  FeedbackSCRIPT response;
};

std::u16string Switch() {
  WCHAR units[3];
  PutFormatByte(units, 1, 9);
  return std::u16string(units, units + 3);
}

TEST_F(ScriptObjectsTest, ChangeTextReplacesCharactersOneForOneAndKeepsTheFormatSwitches) {
  Start();
  const std::u16string sw = Switch();
  const struct {
    std::u16string before;
    int start, count;
    const char* text;
    std::u16string after;
  } kCases[] = {
      {u"abcdef", 3, 2, "xy", u"abxyef"},
      {u"abcdef", 3, 0, "xy", u"abxycdef"},
      {u"abcdef", 3, 4, "x", u"abx"},
      {u"abcdef", 1, 1, "XYZ", u"XYZbcdef"},
      {u"abcdef", 7, 3, "gh", u"abcdefgh"},   // just after the last character
      {u"abcdef", 40, 1, "gh", u"abcdefgh"},  // far beyond it: appended all the same
      {u"ab" + sw + u"cdef", 3, 2, "xy", u"ab" + sw + u"xyef"},
      {u"ab" + sw + u"cd" + sw + u"ef", 2, 4, "WXYZ", u"aW" + sw + u"XY" + sw + u"Zf"},
      {u"ab" + sw + u"cdef", 3, 0, "xy", u"ab" + sw + u"xycdef"},
  };
  for (const auto& c : kCases) {
    SetUnits(1, c.before);
    std::string program = "r = ChangeText(\"T\", 1, " + std::to_string(c.start) + ", " + std::to_string(c.count) +
                          ", \"" + c.text + "\", 1)\n";
    ASSERT_EQ(Run(program.c_str()), SCRIPT_OK);
    EXPECT_EQ(Int(V_R), 1);
    EXPECT_EQ(Units(1), c.after) << c.start << " " << c.count << " " << c.text;
  }
}

TEST_F(ScriptObjectsTest, ChangeTextAddsAndRemovesParagraphsAndTurnsLineEndsIntoBreaks) {
  Start({u"abc", u"second"});
  ASSERT_EQ(Run("r = ChangeText(\"T\", 5, 2, 1, \"new\", 1)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  ASSERT_EQ(Section()->m_Paragraphs.GetCount(), 3);
  EXPECT_EQ(Units(3), u"new");
  EXPECT_EQ(static_cast<ParaGRAPH*>(Section()->m_Paragraphs.GetAt(2))->m_nFormatId, 1u);
  // CR LF gives a space and a line break, a lone CR a break, a lone LF and
  // other control bytes a space.
  ASSERT_EQ(Run("r = ChangeText(\"T\", 2, 1, 6, \"a\" + Chr(13) + Chr(10) + \"b\" + Chr(13) + \"c\" + Chr(10) + "
                "Chr(9) + \"d\", 1)\n"
                "s = GetParaText(\"T\", 2)\n"),
            SCRIPT_OK);
  EXPECT_EQ(Units(2), std::u16string(u"a \x18" u"b\x18" u"c  d"));
  EXPECT_STREQ(Var(V_S)->elems[0].s, "a \r\nb\r\nc  d");
  // A paragraph left without units leaves the section.
  ASSERT_EQ(Run("r = ChangeText(\"T\", 1, 1, 3, \"\", 1)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  ASSERT_EQ(Section()->m_Paragraphs.GetCount(), 2);
  EXPECT_EQ(Units(1), std::u16string(u"a \x18" u"b\x18" u"c  d"));
  // Bad positions, and objects that are no text frames, change nothing.
  ASSERT_EQ(Run("r = ChangeText(\"T\", 0, 1, 1, \"x\", 1) + ChangeText(\"T\", 1, 0, 1, \"x\", 1) + "
                "ChangeText(\"R\", 1, 1, 1, \"x\", 1) + ChangeText(\"none\", 1, 1, 1, \"x\", 1)\n"),
            SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 0);
  EXPECT_EQ(Units(2), u"new");
}

TEST_F(ScriptObjectsTest, AFrameWithoutTextGetsOneForTheChange) {
  Start();
  ASSERT_EQ(Section("E"), nullptr);
  ASSERT_EQ(Run("s = GetParaText(\"E\", 1)\nr = ChangeText(\"E\", 1, 1, 0, \"hi\", 0)\n"), SCRIPT_OK);
  EXPECT_STREQ(Var(V_S)->elems[0].s, "");
  EXPECT_EQ(Int(V_R), 1);
  ASSERT_NE(Section("E"), nullptr);
  EXPECT_EQ(Section("E")->m_Paragraphs.GetCount(), 1);
  EXPECT_EQ(Units(1, "E"), u"hi");
  // The title's own frame is untouched: the node's copy changed.
  auto* title = static_cast<ObjectNODE*>(layer->m_pPage->FindChildByName("E"));
  EXPECT_EQ(static_cast<ShapeTxtFRAME*>(title->GetDrawObject())->TextInfo(), nullptr);
}

// The units with the cached extents of every formula field put back to the
// packed zeros the built-in writes (the layout after the change measures
// the formula and stores its extents there).
std::u16string WithExtentsCleared(std::u16string units) {
  for (std::size_t i = 0; i + 9 < units.size(); ++i)
    if (units[i] == 20 && units[i + 1] == 7200)
      for (std::size_t k = 0; k < 3; ++k) {
        units[i + 3 + 2 * k] = 65024;
        units[i + 4 + 2 * k] = 32783;
      }
  return units;
}

TEST_F(ScriptObjectsTest, AFormulaReplacesCharactersAsOneField) {
  Start();
  const std::u16string sw = Switch();
  SetUnits(1, u"ab" + sw + u"cdef");
  ASSERT_EQ(Run("r = ChangeTextByFormu(\"T\", 1, 3, 2, \"x^2\", 1)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  // Three packed zeros: 0x7FE00000 as (c mod 0xFFE0 + 32, c / 0xFFE0 + 32).
  const std::u16string field = {20, 7200, 32, 65024, 32783, 65024, 32783, 65024, 32783, 22, u'x', u'^', u'2', 21};
  EXPECT_EQ(WithExtentsCleared(Units(1)), u"ab" + sw + field + u"ef");
  // Beyond the last character the field goes at the end; an empty
  // paragraph becomes the field.
  ASSERT_EQ(Run("r = ChangeTextByFormu(\"T\", 1, 50, 9, \"y\", 1) + ChangeTextByFormu(\"T\", 3, 1, 1, \"z\", 0)\n"),
            SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 2);
  const std::u16string y = {20, 7200, 32, 65024, 32783, 65024, 32783, 65024, 32783, 22, u'y', 21};
  EXPECT_EQ(WithExtentsCleared(Units(1)), u"ab" + sw + field + u"ef" + y);
  const std::u16string z = {20, 7200, 32, 65024, 32783, 65024, 32783, 65024, 32783, 22, u'z', 21};
  EXPECT_EQ(WithExtentsCleared(Units(2)), z);
  // The field counts as one character of the paragraph.
  ASSERT_EQ(Run("r = ChangeText(\"T\", 1, 4, 1, \"Q\", 1)\n"), SCRIPT_OK);
  EXPECT_EQ(WithExtentsCleared(Units(1)), u"ab" + sw + field + u"Qf" + y);
}

TEST_F(ScriptObjectsTest, SearchTextFindsMatchesFromAPositionOn) {
  Start({u"abcabc", u"xxbc", u"Bc"});
  SetUnits(1, u"ab" + Switch() + u"cabc");
  const struct {
    int paragraph, start;
    const char* text;
    int found, atParagraph, atStart;
  } kCases[] = {
      {1, 1, "bc", 1, 1, 2},  // across a format switch
      {1, 3, "bc", 1, 1, 5},  // the next one
      {1, 6, "bc", 1, 2, 3},  // on in the next paragraph
      {1, 6, "c", 1, 1, 6},   // the paragraph's last character is a candidate
      {2, 1, "Bc", 1, 3, 1},  // case counts
      {3, 2, "zz", 0, 0, 0},
      {1, 0, "a", 0, 0, 0},
      {4, 1, "a", 0, 0, 0},
      {2, 5, "b", 0, 0, 0},  // start beyond the paragraph's units
  };
  for (const auto& c : kCases) {
    std::string program = "a = " + std::to_string(c.paragraph) + "\nb = " + std::to_string(c.start) +
                          "\nr = SearchText(\"T\", a, b, \"" + c.text + "\")\n";
    ASSERT_EQ(Run(program.c_str()), SCRIPT_OK);
    EXPECT_EQ(Int(V_R), c.found) << c.paragraph << " " << c.start << " " << c.text;
    EXPECT_EQ(Int(V_A), c.atParagraph) << c.paragraph << " " << c.start << " " << c.text;
    EXPECT_EQ(Int(V_B), c.atStart) << c.paragraph << " " << c.start << " " << c.text;
  }
  // A found position passed back with start + 1 finds the next.
  ASSERT_EQ(Run("a = 1\nb = 1\nc = 0\nDO WHILE SearchText(\"T\", a, b, \"c\") = 1\nc = c + 1\nb = b + 1\nLOOP\n"),
            SCRIPT_OK);
  EXPECT_EQ(Int(V_C), 3);
}

TEST_F(ScriptObjectsTest, PropertiesAreReadAndWrittenByNameInPixels) {
  Start();
  EXPECT_EQ(Pixel(70, 40), qztest::kWhite);
  ASSERT_EQ(Run("r = SetProp(\"R\", \"_Right\", 80, 1)\na = SetProp(1, \"_Right\", 80, 1)\n"
                "b = SetProp(\"R\", \"NoSuchThing\", 1, 1)\nc = SetProp(\"none\", \"_Right\", 1, 1)\n"),
            SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(Int(V_A), 2);
  EXPECT_EQ(Int(V_B), 0);
  EXPECT_EQ(Int(V_C), 0);
  EXPECT_EQ(Node("R")->GetDrawObject()->GetRect().right, 640);
  EXPECT_EQ(Pixel(70, 40), 0xFF0000u);  // repainted at once
  ASSERT_EQ(Run("r = GetProp(\"R\", \"_Right\", a)\nc = GetProp(\"R\", \"_Left\", d)\n"
                "b = GetProp(\"R\", \"NoSuchThing\", a)\n"),
            SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(Int(V_A), 80);
  EXPECT_EQ(Int(V_B), 0);
  EXPECT_EQ(Int(V_C), 1);
  EXPECT_DOUBLE_EQ(Var(V_D)->elems[0].d, 20.0);
  // A double keeps the fraction of the 1/8 pixels.
  ASSERT_EQ(Run("r = SetProp(\"R\", \"_Left\", 20.625, 0)\nc = GetProp(\"R\", \"_Left\", d)\n"), SCRIPT_OK);
  EXPECT_EQ(Node("R")->GetDrawObject()->GetRect().left, 165);
  EXPECT_DOUBLE_EQ(Var(V_D)->elems[0].d, 20.625);
  // Colours: an integer property without scaling.
  ASSERT_EQ(Run("r = SetProp(\"R\", \"BrushColor1\", RGB(0, 0, 255), 0)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(Pixel(40, 40), 0xFF0000u);  // collected, not painted
  ASSERT_EQ(Run("r = SetProp(\"R\", \"BrushColor1\", COLOR_GREEN, 0)\na = UpdateChange()\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(Pixel(40, 40), 0x00FF00u);
}

TEST_F(ScriptObjectsTest, CentresAreReadAndMoved) {
  Start();
  ASSERT_EQ(Run("r = GetCenterPos(\"R\", a, d)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(Int(V_A), 40);
  EXPECT_DOUBLE_EQ(Var(V_D)->elems[0].d, 40.0);
  ASSERT_EQ(Run("r = SetCenterPos(\"R\", 301, 50, 1)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  RECT box = Node("R")->GetDrawObject()->GetPixelRect();
  EXPECT_EQ(box.left, 281);
  EXPECT_EQ(box.top, 30);
  EXPECT_EQ(box.right, 321);
  EXPECT_EQ(Pixel(300, 50), 0xFF0000u);
  EXPECT_EQ(Pixel(40, 40), qztest::kWhite);
  // Only numbers take the centre: a text variable stops the script.
  EXPECT_EQ(Run("r = GetCenterPos(\"R\", s, a)\n"), 0x4012);
  EXPECT_EQ(Run("a = 5\nr = GetCenterPos(\"R\", a, s)\n"), 0x4012);
  EXPECT_EQ(Run("r = GetCenterPos(\"nothing\", a, d)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 0);
}

TEST_F(ScriptObjectsTest, ObjectsAreNumberedByExactName) {
  Start();
  ASSERT_EQ(Run("r = ObjectNo(\"T\")\na = ObjectNo(\"t\")\nb = ObjectNo(\"P\")\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 3);
  EXPECT_EQ(Int(V_A), 0);
  EXPECT_EQ(Int(V_B), 2);
}

TEST_F(ScriptObjectsTest, PolygonNodesAreEditedInPixels) {
  Start();
  ASSERT_EQ(Run("r = PolyNodeCount(\"P\")\na = PolyNodeCount(\"R\")\nb = GetPolyNode(\"P\", 6, a, b, c)\n"),
            SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 10);
  EXPECT_EQ(Int(V_A), 0);
  EXPECT_EQ(Int(V_B), 0);
  EXPECT_EQ(Pixel(200, 80), 0x00FF00u);
  EXPECT_EQ(Pixel(270, 75), qztest::kWhite);
  ASSERT_EQ(Run("r = SetPolyNode(\"P\", 2, 300, 80, 0, 1)\na = SetPolyNode(\"P\", 4, 160, 120, -3, 1)\n"),
            SCRIPT_OK);
  EXPECT_EQ(Int(V_R) + Int(V_A), 2);
  EXPECT_EQ(PolyNodes()[1].x, 2400);
  EXPECT_EQ(PolyNodes()[1].y, 640);
  EXPECT_EQ((*Poly()->CurveFlag.get())[1], 0u);
  EXPECT_EQ((*Poly()->CurveFlag.get())[3], 1u);  // any flag but 0 stores 1
  EXPECT_EQ(Pixel(270, 75), 0x00FF00u);          // the new corner is painted
  (*Poly()->CurveFlag.get())[1] = 1;
  // Coordinates are floored to pixels, so negative ones stay negative.
  Poly()->Path->SetAt(4, static_cast<DWORD>(-128));
  Poly()->Path->SetAt(5, static_cast<DWORD>(-130));
  ASSERT_EQ(Run("r = GetPolyNode(\"P\", 3, a, b, c)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(Int(V_A), -16);
  EXPECT_EQ(Int(V_B), -17);
  EXPECT_EQ(Int(V_C), 0);
  // Insert: n = N + 1 appends; beyond that the gap fills with nodes at 0, 0.
  ASSERT_EQ(Run("r = InsertPolyNode(\"P\", 6, 10, 11, 0, 0)\na = InsertPolyNode(\"P\", 9, 12, 13, 1, 0)\n"
                "b = InsertPolyNode(\"P\", 1, 1, 2, 0, 0)\nc = InsertPolyNode(\"P\", 21, 1, 2, 0, 0)\n"),
            SCRIPT_OK);
  EXPECT_EQ(Int(V_R) + Int(V_A) + Int(V_B), 3);
  EXPECT_EQ(Int(V_C), 0);  // beyond twice the node count
  std::vector<POINT> nodes = PolyNodes();
  ASSERT_EQ(nodes.size(), 10u);
  EXPECT_EQ(nodes[0].x, 8);
  EXPECT_EQ(nodes[6].x, 80);
  EXPECT_EQ(nodes[7].x, 0);
  EXPECT_EQ(nodes[8].y, 0);
  EXPECT_EQ(nodes[9].x, 96);
  ASSERT_EQ(Poly()->CurveFlag->GetSize(), 10);
  EXPECT_EQ((*Poly()->CurveFlag.get())[9], 1u);
  EXPECT_EQ((*Poly()->CurveFlag.get())[2], 1u);
  ASSERT_EQ(Run("r = DeletePolyNode(\"P\", 1, 1)\na = DeletePolyNode(\"P\", 10, 1)\nb = PolyNodeCount(\"P\")\n"),
            SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(Int(V_A), 0);
  EXPECT_EQ(Int(V_B), 18);
  EXPECT_EQ(PolyNodes()[0].x, 1600);
  EXPECT_EQ((*Poly()->CurveFlag.get())[1], 1u);
  // A flag array shorter than the path reads 0 beyond its end and is
  // filled up by an edit, so the two stay in step.
  Poly()->CurveFlag->SetSize(2);
  ASSERT_EQ(Run("r = GetPolyNode(\"P\", 9, a, b, c)\na = SetPolyNode(\"P\", 8, 1, 1, 1, 0)\n"), SCRIPT_OK);
  EXPECT_EQ(Int(V_R), 1);
  EXPECT_EQ(Int(V_C), 0);
  EXPECT_EQ(Int(V_A), 1);
  ASSERT_EQ(Poly()->CurveFlag->GetSize(), 9);
  EXPECT_EQ((*Poly()->CurveFlag.get())[7], 1u);
  EXPECT_EQ((*Poly()->CurveFlag.get())[8], 0u);
  EXPECT_EQ(Run("r = GetPolyNode(\"P\", 1, a, s, c)\n"), 0x4012);
}

}  // namespace
