/*
 * Checks the property tables through which settings objects are read, written, copied, compared
 * and dumped by name. A row ties a name and a type code to a field; the typed setters find the row
 * regardless of case, convert the value and answer 0 for refused, 1 for stored and 2 for already
 * equal. Assign, PropertiesEqual, enumeration and the text dump work from the same rows. Further
 * cases cover the object factory with its registry, user properties added at run time and the path
 * editing of SimpleMOVE.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "title/PropertyDump.h"
#include "title/SettingsScripts.h"

namespace {

// A class with a coordinate row ("_" names hold 1/8 pixel) and a floating
// row, as the drawing objects have.
class ShapeSTUB : public PropertyCLASS<ShapeSTUB, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];
  int _Left = 0;
  int Width = 0;
  double Angle = 0;
};

// The leading underscore of _Left is part of the rule, not decoration: it makes the accessors
// scale by eight, while Width is stored as given.
const PropertyRow ShapeSTUB::PropertyTable[] = {
    QZ_ROW(ShapeSTUB, _Left, PT_INT, 0),
    QZ_ROW(ShapeSTUB, Width, PT_INT, 0),
    QZ_ROW(ShapeSTUB, Angle, PT_FLOAT, 0),
    QZ_END_ROWS};

TEST(PropertyModel, CoordinateRowsConvertEighths) {
  ShapeSTUB s;
  // Setting 10 stores 10 * 8 = 80. A stored 85 reads as 10 through the integer getter, which drops
  // the remainder, and as 10.625 through the floating one. Setting 1.5 stores 12.
  EXPECT_EQ(s.SetInt("_Left", 10), 1);
  EXPECT_EQ(s._Left, 80);
  s._Left = 85;
  int v = 0;
  EXPECT_EQ(s.GetInt("_Left", v), 1);
  EXPECT_EQ(v, 10);
  double d = 0;
  EXPECT_EQ(s.GetFloat("_Left", d), 1);
  EXPECT_DOUBLE_EQ(d, 10.625);
  EXPECT_EQ(s.SetFloat("_Left", 1.5), 1);
  EXPECT_EQ(s._Left, 12);
}

TEST(PropertyModel, SetterAnswers) {
  ShapeSTUB s;
  EXPECT_EQ(s.SetInt("Width", 7), 1);
  EXPECT_EQ(s.SetInt("Width", 7), 2);
  // Floating values on an integer row truncate; equal values answer 2.
  EXPECT_EQ(s.SetFloat("Width", 2.9), 1);
  EXPECT_EQ(s.Width, 2);
  // The comparison is made before truncating: 2.9 differs from the stored 2, so the answer is 1
  // although the field does not change. Only 2.0 counts as equal.
  EXPECT_EQ(s.SetFloat("Width", 2.9), 1);
  EXPECT_EQ(s.SetFloat("Width", 2.0), 2);
  EXPECT_EQ(s.SetInt("Angle", 3), 1);
  EXPECT_DOUBLE_EQ(s.Angle, 3.0);
  s.Angle = -2.7;
  int v = 0;
  EXPECT_EQ(s.GetInt("Angle", v), 1);
  // Conversion truncates towards zero, so -2.7 gives -2 and not -3.
  EXPECT_EQ(v, -2);
  // A string is not converted for an integer row; it is refused with 0, the same answer as for an
  // unknown name.
  EXPECT_EQ(s.SetString("Width", "x"), 0);
  EXPECT_EQ(s.SetInt("NoSuchRow", 1), 0);

  SoundSCRIPT sound;
  EXPECT_EQ(sound.SetString("SoundFile", "a.wav"), 1);
  EXPECT_EQ(sound.SetString("soundfile", "a.wav"), 2);
  CString text;
  EXPECT_EQ(sound.GetString("SOUNDFILE", text), 1);
  EXPECT_STREQ(text, "a.wav");
}

TEST(PropertyModel, LookupFollowsTheParentChain) {
  KeyboardSCRIPT key;
  const PropertyRow* order = key.FindProperty("ORDER");
  ASSERT_NE(order, nullptr);
  // The row's address is compared, not its content: a derived class has no copy of its parent's
  // rows but finds them in the parent's own table.
  EXPECT_EQ(order, &FeedbackSCRIPT::PropertyTable[0]);
  TimeACTION timed;
  EXPECT_EQ(timed.FindProperty("Order"), &FeedbackSCRIPT::PropertyTable[0]);
  EXPECT_EQ(timed.StartTime, 0);
  EXPECT_EQ(timed.Period, 0);
  // A name in the title encoding never matches a row without display text.
  char localised[] = "\x80Order";
  EXPECT_EQ(key.FindProperty(localised), nullptr);
  PageSCRIPT page;
  const PropertyRow* placeholder = page.FindProperty("_________");
  ASSERT_NE(placeholder, nullptr);
  // Several page rows share this placeholder name, and the lookup answers the first of them, the
  // sixteenth row.
  EXPECT_EQ(placeholder, &PageSCRIPT::PropertyTable[15]);
}

TEST(PropertyModel, EnumerationOrderIsParentFirst) {
  KeyboardSCRIPT key;
  std::vector<std::string> names;
  // The callback cannot capture anything, so the list of names travels through the user pointer.
  key.EnumProperties(
      [](ScriptBASE*, int, const PropertyRow* row, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(row->Name);
      },
      &names);
  EXPECT_EQ(names, (std::vector<std::string>{"Order", "ProgramText", "EffectScript", "LinkScript", "Key",
                                             "OnlyOnce", "Remember", "UseKeyDown"}));
}

TEST(PropertyModel, ObjectSettersCopyAndTypeCheck) {
  FeedbackSCRIPT response;
  LinkSCRIPT link;
  link.PageName = "Intro";
  // The class code passed along must match the row's type; otherwise nothing is stored.
  EXPECT_EQ(response.SetObject("LinkScript", &link, CLS_EFFECTSCRIPT), 0);
  EXPECT_EQ(response.SetObject("LinkScript", &link, CLS_LINKSCRIPT), 1);
  ASSERT_TRUE(response.LinkScript);
  // The setter keeps a copy of its own. That is why a link on the stack can be passed in, and why
  // it stays the caller's.
  EXPECT_NE(response.LinkScript.p, &link);
  EXPECT_STREQ(response.LinkScript->PageName, "Intro");
  // Setting a property to the object it already owns must not free it first.
  EXPECT_EQ(response.SetObject("LinkScript", response.LinkScript.p, CLS_LINKSCRIPT), 1);
  EXPECT_STREQ(response.LinkScript->PageName, "Intro");
  EXPECT_EQ(response.SetObject("LinkScript", nullptr, CLS_LINKSCRIPT), 1);
  EXPECT_FALSE(response.LinkScript);

  SimpleMOVE move;
  CDWordArray path;
  path.Add(1);
  path.Add(2);
  EXPECT_EQ(move.SetIntArray("Path", &path), 1);
  CDWordArray* owned = nullptr;
  // The getter hands out the owned array itself, not a copy. Passing it straight back means the
  // setter has to copy it before it frees the old one; two elements left show that it did.
  EXPECT_EQ(move.GetIntArray("Path", owned), 1);
  EXPECT_EQ(move.SetIntArray("Path", owned), 1);
  ASSERT_TRUE(move.Path);
  EXPECT_EQ(move.Path->GetSize(), 2);
}

TEST(PropertyModel, FactoryCodes) {
  // These codes have no class unless one is registered for them, and the factory then answers
  // null.
  for (int code : {124, 0, 700, 301, 420}) {
    ScriptBASE* object = CreateTitleObject(code);
    EXPECT_EQ(object, nullptr) << code;
    delete object;
  }
  // Two codes lead to the same class, so the code cannot be told from the object's type.
  for (int code : {107, 109}) {
    ScriptBASE* object = CreateTitleObject(code);
    auto* enter = dynamic_cast<EnterSCRIPT*>(object);
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->BlockRate, 2);
    delete object;
  }
  for (int code = 100; code <= 134; ++code) {
    ScriptBASE* object = CreateTitleObject(code);
    // The gaps in the range are 124 and 127 to 130; the factory must know the other codes from 100
    // to 134 without any registration.
    bool later = code == 124 || (code >= 127 && code <= 130);
    EXPECT_EQ(object == nullptr, later) << code;
    delete object;
  }
}

TEST(PropertyModel, RegisteredClassesAnswerTheirCodes) {
  RegisterTitleClasses(127, 129, [](int) -> ScriptBASE* { return new ShapeSTUB; });
  ScriptBASE* fill = CreateTitleObject(129);
  EXPECT_NE(dynamic_cast<ShapeSTUB*>(fill), nullptr);
  delete fill;
  // The registry outlives the case, so it is cleared here; afterwards 129 is unknown again.
  ResetTitleClassRegistry();
  EXPECT_EQ(CreateTitleObject(129), nullptr);
}

TEST(PropertyModel, AssignCopiesDeeplyIncludingUserProperties) {
  ObjectSCRIPT a;
  // Builds a chain of owned objects (response, effect script, effect list, effect), so that a copy
  // sharing any of them would show up.
  a.LBDown.reset(new FeedbackSCRIPT);
  a.LBDown->ProgramText = "x = 1";
  a.LBDown->EffectScript.reset(new EffectSCRIPT);
  a.LBDown->EffectScript->Effects.reset(new ScriptARRAY(CLS_SIMPLEEFFECT));
  a.LBDown->EffectScript->Effects->Add(new SimpleEFFECT);
  a.AddUserProperty("Score", PT_INT)->SetInt(5);
  ObjectSCRIPT b;
  b.Assign(&a);
  EXPECT_TRUE(PropertiesEqual(&a, &b));
  ASSERT_TRUE(b.LBDown);
  EXPECT_NE(b.LBDown.p, a.LBDown.p);
  ASSERT_NE(b.FindUserProperty("score"), nullptr);
  EXPECT_NE(b.FindUserProperty("score"), a.FindUserProperty("score"));
  EXPECT_EQ(b.FindUserProperty("SCORE")->GetInt(), 5);
  // Changing the copy must not reach the source; if the response were shared, the two would still
  // compare equal.
  b.LBDown->ProgramText = "y";
  EXPECT_FALSE(PropertiesEqual(&a, &b));
}

TEST(PropertyModel, AssignRefusesAnotherClass) {
  SimpleMOVE move;
  move.InsertPathPoint(0, 10, 20);
  move.InsertPathPoint(1, 30, 40);
  // A snapshot of the filled object to compare with after the refused assignment.
  SimpleMOVE before;
  before.Assign(&move);
  ASSERT_TRUE(PropertiesEqual(&move, &before));
  SimpleERASE erase;
  erase.ObjectName = "other";
  // Both classes have an ObjectName row, yet nothing is copied: the class decides, not matching
  // names.
  move.Assign(&erase);
  EXPECT_TRUE(PropertiesEqual(&move, &before));
  erase.Assign(&move);
  EXPECT_STREQ(erase.ObjectName, "other");
  // A source of a derived class holds the rows: they are copied.
  EnterSCRIPT enter;
  enter.BlockRate = 7;
  enter.During = 30;
  MotionSCRIPT motion;
  // The other direction of inheritance works: an EnterSCRIPT has the motion rows, and its further
  // ones, such as During, have no place in the target and are left behind.
  motion.Assign(&enter);
  EXPECT_EQ(motion.BlockRate, 7);
}

TEST(PropertyModel, ReadableDump) {
  SimpleDELAY delay;
  EXPECT_EQ(DumpProperties(&delay),
            "Built in properties :\n{\n   DelayTime(int) = {10}\n}\nUser defined properties :\n{\n}\n");
  SimpleMOVE move;
  move.ObjectName = "m";
  // A point adds two numbers, x and y, to Path and one flag to CurveFlag, which is why the dump
  // shows {3, 4} next to {0}.
  move.InsertPathPoint(0, 3, 4);
  move.AddUserProperty("Score", PT_FLOAT)->SetFloat(1.5);
  const std::string d = DumpProperties(&move);
  // Floating values are printed eleven characters wide with five decimals, so 1.5 has four blanks
  // in front.
  for (const char* line : {"   ObjectName(string) = {\"m\"}\n", "   Path(int array) = {3, 4}\n",
                           "   CurveFlag(int array) = {0}\n", "   Score(float) = {    1.50000}\n"})
    EXPECT_NE(d.find(line), std::string::npos) << line << " in\n" << d;
  EXPECT_LT(d.find("Speed(int)"), d.find("User defined properties :"));
  // Owned objects nest three spaces deeper; a missing one is NULL.
  MotionSCRIPT motion;
  motion.MovePath.reset(new SimpleMOVE);
  const std::string m = DumpProperties(&motion);
  EXPECT_NE(m.find("   MovePath(114) = {\n      Built in properties :\n      {\n         ObjectName(string) = {\"\"}\n"),
            std::string::npos)
      << m;
  EXPECT_NE(m.find("   Sound(105) = {NULL}\n"), std::string::npos) << m;
  // Deep nesting stops indenting at 99 spaces.
  EffectSCRIPT outer;
  EffectSCRIPT* at = &outer;
  // Forty levels at three spaces or more would indent by at least 120 without the limit. The
  // pointer moves to the newest script, which its parent's list owns.
  for (int i = 0; i < 40; ++i) {
    at->Effects.reset(new ScriptARRAY(CLS_EFFECTSCRIPT));
    auto* inner = new EffectSCRIPT;
    at->Effects->Add(inner);
    at = inner;
  }
  const std::string deep = DumpProperties(&outer);
  EXPECT_NE(deep.find(std::string(99, ' ') + "Built in properties"), std::string::npos);
  EXPECT_EQ(deep.find(std::string(100, ' ')), std::string::npos);
  // Script arrays and sub-objects name their class code and count.
  EXPECT_NE(deep.find("   Effects(script array) = {Type = 116,  Num = 1\n"), std::string::npos);
  SimpleEFFECT effect;
  EXPECT_NE(DumpProperties(&effect).find("   Switch(sub object) = {Type = 110,  \n"), std::string::npos)
      << DumpProperties(&effect);
}

TEST(PropertyModel, UserPropertyConversions) {
  ScriptBASE object;
  UserPROP* text = object.AddUserProperty("Name", PT_STRING);
  text->SetInt(42);
  EXPECT_STREQ(text->GetString(), "42");
  text->SetFloat(1.5);
  EXPECT_DOUBLE_EQ(text->GetFloat(), 1.5);
  EXPECT_EQ(text->GetInt(), 1);
  UserPROP* number = object.AddUserProperty("N", PT_INT);
  number->SetFloat(-3.9);
  EXPECT_EQ(number->GetInt(), -3);
  // Names are compared regardless of case, so "n" finds the integer property "N" and returns it;
  // the requested type is ignored.
  EXPECT_EQ(object.AddUserProperty("n", PT_FLOAT), number);
  // 101 is not a type a user property can have. The property is still created, with type 0, and
  // counts as the third.
  EXPECT_EQ(object.AddUserProperty("bad", 101)->Type, 0);
  EXPECT_EQ(object.GetUserPropertyCount(), 3);
  object.RemoveUserProperty("name");
  object.RemoveUserProperty("n");
  object.RemoveUserProperty("bad");
  // Removing the last property also frees the list that held them.
  EXPECT_EQ(object.m_pUserProps, nullptr);
}

TEST(PropertyModel, SimpleMovePathOperations) {
  SimpleMOVE move;
  EXPECT_EQ(move.GetPathPointCount(), 0);
  move.InsertPathPoint(0, 10, 20);
  move.InsertPathPoint(1, 31, 41);
  // Half way between (10, 20) and (31, 41) lies (20.5, 30.5), stored as (20, 30).
  move.InsertMidPoint(0);
  ASSERT_EQ(move.GetPathPointCount(), 3);
  int x = 0, y = 0;
  move.GetPathPoint(1, x, y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 30);
  // There is no point after the last one, so the pair before it is used: (20, 30) and (31, 41)
  // give (25, 35), inserted ahead of the last point.
  move.InsertMidPoint(2);  // the last point: between the two last
  move.GetPathPoint(2, x, y);
  EXPECT_EQ(x, 25);
  EXPECT_EQ(y, 35);
  move.SetPathPointAt(0, -1, -2);
  move.GetPathPoint(0, x, y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -2);
  while (move.GetPathPointCount()) move.RemovePathPoint(0);
  // Removing the last point frees both arrays, and reading a point then answers false.
  EXPECT_FALSE(move.Path);
  EXPECT_FALSE(move.CurveFlag);
  EXPECT_FALSE(move.GetPathPoint(0, x, y));
}

TEST(PropertyModel, DefaultsOfTheSettingsClasses) {
  // These values matter beyond new objects: when an older file lacks a field, the loader leaves
  // the constructor's value standing, as with WWWAddress and DefBackColor.
  TitleSCRIPT title;
  EXPECT_STREQ(title.TitleCaption, "Untitle");
  EXPECT_STREQ(title.Author, "noname");
  ASSERT_TRUE(title.PaletteUse);
  ASSERT_TRUE(title.PaletteUse->Colors);
  EXPECT_EQ(title.PaletteUse->Colors->GetSize(), 256);
  EXPECT_TRUE(title.WindowsStyle);
  EXPECT_EQ(title.WindowsStyle->DefBackColor, 0xFFFFFF);
  LinkSCRIPT link;
  EXPECT_STREQ(link.WWWAddress, "http://");
  SimpleEFFECT effect;
  EXPECT_EQ(effect.Switch.ClassCode, CLS_SIMPLEOFFSET);
  EXPECT_NE(dynamic_cast<SimpleOFFSET*>(effect.Switch.Object), nullptr);
  MenuITEM item;
  EXPECT_TRUE(item.Feedback);
  HoldSCRIPT hold;
  EXPECT_EQ(hold.FlashColor, 0x0280FFFF);
  EXPECT_EQ(hold.HoldTime, 30);
}

}  // namespace
