/*
 * Checks the stored form of settings objects: a body loads back field by field and byte by byte,
 * fields depend on the file version, and damaged input ends in an error. Store and Load pass an
 * object through a TitleARCHIVE over a memory stream, whose second argument is 1 for storing and 0
 * for loading. Fill uses the property tables to give objects recognisable values before a round
 * trip. The last cases cover raw block transfers, which throw plain int codes instead of
 * TitleLoadERROR.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/kernel/FileApi.h"
#include "title/SettingsScripts.h"
#include "title/TitleArchive.h"

namespace {

// Answers the body alone, with no class code in front: a SimpleDELAY gives just its integer and
// the user word. Whoever loads the bytes must already have an object of the right class.
std::vector<BYTE> Store(ScriptBASE& object, DWORD version = kTitleVersion) {
  MemoryTitleSTREAM out;
  TitleARCHIVE ar(&out, 1, version);
  object.Serialize(ar);
  return out.Data();
}

// Loads bytes into object and answers how many were consumed.
DWORD Load(ScriptBASE& object, const std::vector<BYTE>& bytes, DWORD version = kTitleVersion) {
  MemoryTitleSTREAM in(bytes);
  TitleARCHIVE ar(&in, 0, version);
  object.Serialize(ar);
  // Comparing this position with the size of the input shows a loader that stops early, which a
  // comparison of fields could miss.
  return in.GetPosition();
}

// Gives every property a value that differs from its default, recursing
// into owned objects to the given depth.
void Fill(ScriptBASE* object, int seed, int depth);

// Called by EnumProperties for one row at a time; data points to two ints, the seed and the
// remaining depth. The row index times 7 keeps neighbouring rows apart: with seed 1, an integer in
// row 2 becomes 1 + 14 + 1000 = 1015.
void FillRow(ScriptBASE* object, int index, const PropertyRow* row, void* data) {
  int seed = *static_cast<int*>(data) + index * 7;
  int depth = *(static_cast<int*>(data) + 1);
  // This is the address of the field itself, untyped. The cast in each branch has to fit the row's
  // type, or the write would damage the object.
  void* place = object->PropertyPlace(row);
  switch (row->Type) {
    case PT_INT: *static_cast<int*>(place) = seed + 1000; break;
    // A quarter is exact in binary, so the value can be compared for equality after the trip.
    case PT_FLOAT: *static_cast<double*>(place) = seed + 0.25; break;
    case PT_STRING:
    case PT_FILENAME: static_cast<CString*>(place)->Format("text %d", seed); break;
    case PT_INTARRAY: {
      // A reference to the object's owning pointer: the old array is deleted first, and the new
      // one belongs to the object from then on.
      auto*& a = *static_cast<CDWordArray**>(place);
      delete a;
      a = new CDWordArray;
      a->Add(static_cast<DWORD>(seed));
      // The negative number wraps to a large DWORD, so a value with its top bits set is stored as
      // well.
      a->Add(static_cast<DWORD>(-seed));
      break;
    }
    case PT_STRARRAY: {
      auto*& a = *static_cast<CStringArray**>(place);
      delete a;
      a = new CStringArray;
      a->Add(CString("one"));
      // An empty string inside an array checks that zero-length elements keep their place.
      a->Add(CString(""));
      break;
    }
    case PT_SCRIPTARRAY: {
      auto*& a = *static_cast<ScriptARRAY**>(place);
      delete a;
      a = new ScriptARRAY(CLS_SIMPLEEFFECT);
      for (int i = 0; i < 2; ++i) {
        auto* effect = new SimpleEFFECT;
        // The two elements hold different classes, so the loader must follow the code stored with
        // each switch and cannot assume one for the whole list.
        effect->Switch.SetClass(i ? CLS_SIMPLEMOVE : CLS_SIMPLEFLASH);
        if (depth > 0) Fill(effect->Switch.Object, seed + i, depth - 1);
        a->Add(effect);
      }
      break;
    }
    case PT_SUBOBJECT: {
      auto& sw = *static_cast<ScriptSWITCH*>(place);
      // SetClass provides an object of the named class in the switch, which Fill can then descend
      // into.
      sw.SetClass(CLS_SIMPLEMOVE);
      if (depth > 0) Fill(sw.Object, seed, depth - 1);
      break;
    }
    default:
      // From PT_OBJECT upwards the type code is itself the class code, so it goes straight to the
      // factory. At depth 0 the member stays as the constructor left it, which ends the recursion.
      if (row->Type >= PT_OBJECT && depth > 0) {
        auto*& o = *static_cast<ScriptBASE**>(place);
        delete o;
        o = CreateTitleObject(row->Type);
        // A code with no registered class gives null, and the member is then stored as absent.
        if (o) Fill(o, seed + 3, depth - 1);
      }
      break;
  }
}

void Fill(ScriptBASE* object, int seed, int depth) {
  // Seed and depth share one array because the callback takes a single pointer; EnumProperties is
  // done with it before Fill returns.
  int data[2] = {seed, depth};
  object->EnumProperties(&FillRow, data);
}

struct NamedFACTORY {
  const char* name;
  std::function<ScriptBASE*()> make;
};

std::vector<NamedFACTORY> EveryClass() {
  std::vector<NamedFACTORY> all;
  // Asking the factory keeps the list in step with it: codes it does not know are skipped.
  // TitleSCRIPT has no code here and is added by hand.
  for (int code = 100; code <= 134; ++code) {
    ScriptBASE* probe = CreateTitleObject(code);
    if (!probe) continue;
    delete probe;
    // The code is captured by value, since the function object is used long after the loop
    // variable is gone.
    all.push_back({"code", [code] { return CreateTitleObject(code); }});
  }
  all.push_back({"TitleSCRIPT", [] { return new TitleSCRIPT; }});
  return all;
}

TEST(TitleArchive, EveryClassRoundTripsFieldByField) {
  int seed = 1;
  for (auto& entry : EveryClass()) {
    std::unique_ptr<ScriptBASE> original(entry.make());
    // The seed grows from class to class, and depth 3 reaches objects inside owned objects.
    Fill(original.get(), seed++, 3);
    std::vector<BYTE> bytes = Store(*original);
    std::unique_ptr<ScriptBASE> loaded(entry.make());
    EXPECT_EQ(Load(*loaded, bytes), bytes.size());
    EXPECT_TRUE(PropertiesEqual(original.get(), loaded.get())) << typeid(*original).name();
    // Storing the loaded object gives the same bytes.
    EXPECT_EQ(Store(*loaded), bytes) << typeid(*original).name();
    std::unique_ptr<ScriptBASE> copy(entry.make());
    copy->Assign(original.get());
    EXPECT_TRUE(PropertiesEqual(original.get(), copy.get()));
  }
}

// The rows of every settings and action class in the order their bodies are
// stored (parent rows first): a row out of place moves every later field in
// the files.
TEST(TitleArchive, RowOrderOfEveryClass) {
  // The names are written out instead of being read from the tables. A round trip cannot notice
  // two rows changing places, because storing and loading would both follow the new order; this
  // list does.
  const struct {
    int code;  // -1: the title settings, made directly
    const char* what;
    std::vector<std::string> rows;
  } classes[] = {
      {105, "SoundSCRIPT", {"ControlType", "Times", "SoundType", "SoundFile", "StartTime", "EndTime", "StartTrack", "EndTrack", "NoBreak", "HasCondition", "ExpCondition", "Iconic", "IconFile"}},
      {106, "MotionSCRIPT", {"PathMode", "MovePath", "Fade", "Mode", "BlockRate", "NeedSound", "Sound"}},
      {107, "EnterSCRIPT", {"PathMode", "MovePath", "Fade", "Mode", "BlockRate", "NeedSound", "Sound", "StartTime", "During"}},
      {109, "EnterSCRIPT", {"PathMode", "MovePath", "Fade", "Mode", "BlockRate", "NeedSound", "Sound", "StartTime", "During"}},
      {108, "HoldSCRIPT", {"PathMode", "MovePath", "Fade", "Mode", "BlockRate", "NeedSound", "Sound", "FlashMode", "FlashColor", "LimitTime", "HoldTime"}},
      {117, "LinkSCRIPT", {"Type", "PageName", "GotoState", "TitleName", "NewWindow", "ProgramName", "bWaitForEnd", "WWWAddress"}},
      {118, "FeedbackSCRIPT", {"Order", "ProgramText", "EffectScript", "LinkScript"}},
      {119, "KeyboardSCRIPT", {"Order", "ProgramText", "EffectScript", "LinkScript", "Key", "OnlyOnce", "Remember", "UseKeyDown"}},
      {121, "TimeACTION", {"Order", "ProgramText", "EffectScript", "LinkScript", "StartTime", "Period"}},
      {131, "CommandSCRIPT", {"Order", "ProgramText", "EffectScript", "LinkScript", "Command"}},
      {120, "DragAndDROP", {"RangeMode", "MoveRange", "DragFeedback", "DropFeedback"}},
      {116, "EffectSCRIPT", {"Effects", "NeedSound", "Concurrent", "Sound", "Repeatable", "RepTimes"}},
      {115, "SimpleEFFECT", {"Switch"}},
      {110, "SimpleOFFSET", {"ObjectName", "OffDx", "OffDy"}},
      {111, "SimpleAPPEAR", {"ObjectName", "BringToTop"}},
      {112, "SimpleERASE", {"ObjectName"}},
      {113, "SimpleFLASH", {"ObjectName", "Mode", "During", "Times", "FlashColor"}},
      {114, "SimpleMOVE", {"ObjectName", "Mode", "Times", "RotateOption", "RotateSpeed", "Speed", "Path", "CurveFlag"}},
      {134, "SimpleROTATE", {"ObjectName", "CenterObject", "RotateSpeed", "RotateTime"}},
      {132, "SimpleDELAY", {"DelayTime"}},
      {133, "SimpleCOMMAND", {"PageName", "Command", "bToOtherTitle", "TitleName"}},
      {104, "WindowSTYLE", {"BorderStyle", "HasCaption", "CaptionStr", "HasMinBox", "HasMaxBox", "HasVScrollBar", "HasHScrollBar", "PosInScreen", "SizeOption", "InitCX", "InitCY", "DefBackColor", "BlackScreen"}},
      {122, "PaletteUSE", {"UseSystem", "Protect", "Colors"}},
      {123, "ReadUSE", {"History", "Note", "BookMark", "NextPrev", "AddInMenu", "AddInToolbar"}},
      {101, "MenuITEM", {"Level", "ID", "String", "HotKey", "Feedback"}},
      {102, "PopupMENU", {"MenuItems"}},
      {103, "GadgetITEM", {"Feedback"}},
      {-1, "TitleSCRIPT", {"TitleCaption", "Author", "PaletteUse", "ReadUse", "WindowsStyle", "Menus", "SpeedBar", "MainDir", "ImageDir", "SoundDir", "AnimDir", "VideoDir", "FlashDir", "________", "________", "________", "________", "________", "________"}},
      {125, "PageSCRIPT", {"Background", "BackColor", "EnterOption", "EnterScript", "ExitOption", "ExitScript", "AfterEnter", "HoldTime", "AutoLink", "BackSound", "PageCaption", "Navigation", "CursorNo", "LBUp", "LBDbClk", "_________", "_________", "_________", "_________", "KeyActions", "TimeActions", "CommandActions", "_________", "_________", "_________", "_________", "_________", "_________", "_________", "_________", "_________"}},
      {126, "ObjectSCRIPT", {"EnterScript", "HoldScript", "ExitScript", "InterActCondition", "CursorIndex", "LBDown", "LBUp", "LBDbClk", "RBDown", "RBUp", "RBDbClk", "CursorEnter", "CursorOuter", "DragDrop", "BeforeEnter", "AfterExit", "Reserved1", "Reserved2", "Reserved3", "Reserved4", "Reserved5", "Reserved6", "Reserved7", "Reserved8"}},
  };
  for (const auto& c : classes) {
    std::unique_ptr<ScriptBASE> object(c.code < 0 ? new TitleSCRIPT : CreateTitleObject(c.code));
    ASSERT_NE(object, nullptr) << c.what;
    std::vector<std::string> names;
    object->EnumProperties(
        [](ScriptBASE*, int, const PropertyRow* row, void* user) {
          static_cast<std::vector<std::string>*>(user)->push_back(row->Name);
        },
        &names);
    EXPECT_EQ(names, c.rows) << c.what << " (" << c.code << ")";
  }
}

TEST(TitleArchive, GoldenBytes) {
  MemoryTitleSTREAM out;
  TitleARCHIVE ar(&out, 1, kTitleVersion);
  ar.WriteString(CString(""));
  // A string is stored as a four-byte length followed by its characters and a closing zero, so
  // even an empty one takes five bytes.
  EXPECT_EQ(out.Data(), (std::vector<BYTE>{0, 0, 0, 0, 0}));

  ScriptSWITCH none;
  MemoryTitleSTREAM sub;
  TitleARCHIVE subAr(&sub, 1, kTitleVersion);
  subAr.WriteSubObject(none);
  // A switch without an object is a two-byte class code of 0 with nothing behind it.
  EXPECT_EQ(sub.Data(), (std::vector<BYTE>{0, 0}));

  // EffectSCRIPT with an empty effect list: presence word, element code,
  // count 0, then the other rows.
  EffectSCRIPT effects;
  effects.Effects.reset(new ScriptARRAY(CLS_SIMPLEEFFECT));
  std::vector<BYTE> bytes = Store(effects);
  // The effect list takes ten bytes: four for presence, two for the element code 115 and four for
  // the count.
  std::vector<BYTE> expected = {1, 0, 0, 0, 115, 0, 0, 0, 0, 0,  // Effects
                                0, 0, 0, 0,                      // NeedSound
                                0, 0, 0, 0,                      // Concurrent
                                0, 0, 0, 0,                      // Sound absent
                                0, 0, 0, 0,                      // Repeatable
                                1, 0, 0, 0,                      // RepTimes
                                0, 0, 0, 0};                     // no user properties
  EXPECT_EQ(bytes, expected);

  SimpleDELAY delay;
  delay.DelayTime = 0x01020304;
  // Integers are stored with the lowest byte first: 0x01020304 becomes 4, 3, 2, 1, followed by the
  // user word.
  EXPECT_EQ(Store(delay), (std::vector<BYTE>{4, 3, 2, 1, 0, 0, 0, 0}));
}

TEST(TitleArchive, VersionGates) {
  // Before 0x10008 an object body holds nothing at all.
  SoundSCRIPT sound;
  sound.Times = 9;
  // Nothing is consumed although four bytes are offered, and the 9 set beforehand stays.
  EXPECT_EQ(Load(sound, {1, 2, 3, 4}, 0x10007), 0u);
  EXPECT_EQ(sound.Times, 9);

  LinkSCRIPT full;
  full.Type = 2;
  full.PageName = "P";
  full.GotoState = 3;
  full.TitleName = "T";
  full.NewWindow = 1;
  full.ProgramName = "prog.exe";
  full.bWaitForEnd = 1;
  full.WWWAddress = "http://example";
  std::vector<BYTE> old = Store(full, 0x10009);
  // Type, PageName, GotoState, TitleName, NewWindow, ProgramName, user word.
  EXPECT_EQ(old.size(), 4u + 6 + 4 + 6 + 4 + 13 + 4);
  LinkSCRIPT loaded;
  EXPECT_EQ(Load(loaded, old, 0x10009), old.size());
  EXPECT_EQ(loaded.Type, 2);
  EXPECT_STREQ(loaded.ProgramName, "prog.exe");
  // The loaded object keeps its constructor's values for the two missing rows, not the 1 and the
  // address of the source.
  EXPECT_EQ(loaded.bWaitForEnd, 0);
  EXPECT_STREQ(loaded.WWWAddress, "http://");

  TitleSCRIPT title;
  title.FlashDir = "flash";
  std::vector<BYTE> t = Store(title, 0x10040);
  TitleSCRIPT titleLoaded;
  EXPECT_EQ(Load(titleLoaded, t, 0x10040), t.size());
  // Version 0x10040 does not carry FlashDir, so the name set in the source does not arrive.
  EXPECT_STREQ(titleLoaded.FlashDir, "");

  WindowSTYLE style;
  style.DefBackColor = 5;
  style.BlackScreen = 1;
  // 0x10006 is also below 0x10008, so no field arrives: the new object keeps 0xFFFFFF and 0
  // instead of 5 and 1.
  std::vector<BYTE> w = Store(style, 0x10006);
  WindowSTYLE styleLoaded;
  EXPECT_EQ(Load(styleLoaded, w, 0x10006), w.size());
  EXPECT_EQ(styleLoaded.DefBackColor, 0xFFFFFF);
  EXPECT_EQ(styleLoaded.BlackScreen, 0);
}

TEST(TitleArchive, DefaultPageSettingsLayout) {
  PageSCRIPT page;
  std::vector<BYTE> bytes = Store(page);
  // 31 rows: EnterScript and ExitScript present with 40-byte bodies, 17
  // other owned objects and 3 arrays absent, then the user word.
  ASSERT_EQ(bytes.size(), 209u);
  // Puts a word together from single bytes, because the offsets need not be multiples of four.
  auto word = [&](size_t at) {
    return static_cast<DWORD>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  // Three rows of four bytes put EnterScript at 12. Its presence word and its body of nine rows
  // and a user word (40 bytes) run to 56, ExitOption takes the next four, and ExitScript begins at
  // 60.
  EXPECT_NE(word(12), 0u);   // EnterScript
  EXPECT_NE(word(60), 0u);   // ExitScript
  // ExitScript ends at 104; AfterEnter and HoldTime take 104 and 108, so AutoLink is at 112.
  EXPECT_EQ(word(112), 0u);  // AutoLink
  // The empty PageCaption takes five bytes, which makes the later offsets odd. The eighteen rows
  // from LBUp on are one word each and run from 133 to 205.
  EXPECT_EQ(word(205), 0u);  // user properties
}

TEST(TitleArchive, UserPropertiesAreNeverStored) {
  FeedbackSCRIPT response;
  response.AddUserProperty("Score", PT_INT)->SetInt(3);
  std::vector<BYTE> bytes = Store(response);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::vector<BYTE>(bytes.end() - 4, bytes.end()), (std::vector<BYTE>{0, 0, 0, 0}));
  // A file that announces user properties loads with none.
  bytes[bytes.size() - 4] = 1;
  FeedbackSCRIPT loaded;
  // Present before loading, to show that loading also clears properties the target already had.
  loaded.AddUserProperty("Old", PT_INT);
  EXPECT_EQ(Load(loaded, bytes), bytes.size());
  EXPECT_EQ(loaded.GetUserPropertyCount(), 0);
}

TEST(TitleArchive, DamagedBodiesThrowTheLoadError) {
  // Expects the load to fail with the short-read code. An exception of another type is not caught
  // here and fails the whole case.
  auto expectFailure = [](ScriptBASE& object, std::vector<BYTE> bytes, const char* what) {
    MemoryTitleSTREAM in(std::move(bytes));
    TitleARCHIVE ar(&in, 0, kTitleVersion);
    try {
      object.Serialize(ar);
      ADD_FAILURE() << what << ": no error";
    } catch (TitleLoadERROR& e) {
      EXPECT_EQ(e.m_nCode, kShortReadError) << what;
    }
  };
  SimpleMOVE move;
  std::vector<BYTE> good = Store(move);
  // Tries each proper beginning of a valid body, the empty one included. A fresh target per pass
  // keeps what a failed load left behind out of the next.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    SimpleMOVE target;
    expectFailure(target, std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(cut)), "truncated");
  }
  {
    SimpleERASE erase;  // ObjectName with a length far beyond the file
    // The length word reads 0x7FFFFFFF while two bytes follow, so the load must end in the
    // short-read error.
    expectFailure(erase, {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}, "huge string");
  }
  {
    SimpleMOVE m;  // Path with a count of 2^30 integers
    // The bytes follow the row order of SimpleMOVE: an empty name, then Mode 3, Times 1,
    // RotateOption 0, RotateSpeed 1800 and Speed 200, then the presence word of Path and the count
    // 0x40000000. The numbers it announces would take 4 GB, and none follow.
    std::vector<BYTE> bytes = {0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x08, 7, 0, 0, 200, 0, 0, 0,
                               1, 0, 0, 0, 0, 0, 0, 0x40};
    expectFailure(m, bytes, "huge array");
  }
  // An effect list of an unknown element class fails to load whether or not
  // it holds any element.
  for (BYTE count : {1, 0}) {
    EffectSCRIPT e;
    // The words are presence 1, element code 0x1234 and the count. With count 0 no element has to
    // be made, so the code itself must be checked.
    std::vector<BYTE> bytes = {1, 0, 0, 0, 0x34, 0x12, count, 0, 0, 0};
    MemoryTitleSTREAM in(bytes);
    TitleARCHIVE ar(&in, 0, kTitleVersion);
    EXPECT_THROW(e.Serialize(ar), TitleLoadERROR) << "count " << int(count);
  }
}

// Effect lists whose elements are effect lists, nested n deep.
std::vector<BYTE> NestedEffects(int n) {
  std::vector<BYTE> bytes;
  auto put = [&](DWORD v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
  };
  // Goes inwards: each level opens a present list of one effect script in ten bytes. The innermost
  // list is then written as absent.
  for (int i = 0; i < n; ++i) {
    put(1);
    bytes.push_back(CLS_EFFECTSCRIPT);
    bytes.push_back(0);
    put(1);
  }
  put(0);
  // Comes back outwards: the n lists contain n + 1 scripts, and each still owes the rows after
  // Effects and its user word. For n = 10 that makes 100 + 4 + 11 * 24 = 368 bytes.
  for (int i = 0; i <= n; ++i) {
    put(0);  // NeedSound
    put(0);  // Concurrent
    put(0);  // Sound
    put(0);  // Repeatable
    put(1);  // RepTimes
    put(0);  // user word
  }
  return bytes;
}

TEST(TitleArchive, NestingIsCapped) {
  EffectSCRIPT shallow;
  std::vector<BYTE> ok = NestedEffects(10);
  EXPECT_EQ(Load(shallow, ok), ok.size());
  EffectSCRIPT deep;
  // These bytes are complete and well formed, so the error can come only from the limit on depth.
  // Without a limit, the recursion would go as deep as the file asks.
  std::vector<BYTE> bad = NestedEffects(5000);
  MemoryTitleSTREAM in(bad);
  TitleARCHIVE ar(&in, 0, kTitleVersion);
  EXPECT_THROW(deep.Serialize(ar), TitleLoadERROR);
}

// The int code a raw transfer raises, 0 when it raises nothing.
int RawCode(const std::function<void()>& transfer) {
  try {
    transfer();
  } catch (int code) {
    return code;
  }
  return 0;
}

TEST(TitleArchive, RawBlocksRaiseShortTransferCodes) {
  struct Source {
    int left;
  } source{5};
  // While callbacks are installed they serve the raw transfers in place of the handle, which is
  // why an invalid handle will do. The reader gives out at most the five bytes left in source, and
  // the writer accepts none.
  SetRawIoCallbacks(
      &source,
      [](void* user, void* buffer, int count) {
        auto* s = static_cast<Source*>(user);
        int n = count < s->left ? count : s->left;
        std::memset(buffer, 7, static_cast<size_t>(n));
        s->left -= n;
        return n;
      },
      [](void*, void*, int) { return 0; });
  BYTE buffer[8];
  ReadRawBlock(INVALID_HANDLE_VALUE, buffer, 4);
  EXPECT_EQ(buffer[3], 7);
  // The first read took four of the five bytes; this one gets a single byte of the four it asks
  // for and raises the code for a short read.
  EXPECT_EQ(RawCode([&] { ReadRawBlock(INVALID_HANDLE_VALUE, buffer, 4); }), 0x8010);
  EXPECT_EQ(RawCode([&] { WriteRawBlock(INVALID_HANDLE_VALUE, buffer, 1); }), 0x8011);
  // A request for no bytes answers null instead of an empty block.
  EXPECT_EQ(ReadNewBlock(INVALID_HANDLE_VALUE, 0), nullptr);
  // The callbacks are global and point to a local variable, so they must be removed before the
  // case ends; the next case also needs its transfers to reach real files.
  SetRawIoCallbacks(nullptr, nullptr, nullptr);
}

TEST(TitleArchive, RawBlocksOverFileHandles) {
  std::string path = ::testing::TempDir() + "title_rawblocks.bin";
  HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  const BYTE data[6] = {1, 2, 3, 4, 5, 6};
  WriteRawBlock(out, data, 6);
  CloseHandle(out);

  HANDLE in = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  // The block comes from the C heap and belongs to the caller, so it is released with free and not
  // with delete.
  std::unique_ptr<BYTE, decltype(&std::free)> block(static_cast<BYTE*>(ReadNewBlock(in, 4)), &std::free);
  ASSERT_TRUE(block);
  EXPECT_EQ(std::memcmp(block.get(), data, 4), 0);
  BYTE buffer[4];
  // Two bytes are left: a read of four is short.
  EXPECT_EQ(RawCode([&] { ReadRawBlock(in, buffer, 4); }), 0x8010);
  // The handle was opened for reading only.
  EXPECT_EQ(RawCode([&] { WriteRawBlock(in, data, 2); }), 0x8011);
  CloseHandle(in);
  // A handle that names no open file moves nothing.
  EXPECT_EQ(RawCode([&] { ReadRawBlock(in, buffer, 1); }), 0x8010);
  DeleteFileA(path.c_str());
}

}  // namespace
