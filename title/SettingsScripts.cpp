/*
 * Gives the settings classes their property tables and, where member initialisers do not suffice,
 * their constructors. Generic code passes an object to a row's Place function and gets back the
 * address of one member; for an owned value that is the address of the raw pointer inside its
 * owner, so the value can be read or replaced there. A constructor allocates the sub-objects that
 * exist by default and leaves the other owned pointers null. The tables carry no length, so a row
 * with a null name ends each of them.
 */
#include "title/SettingsScripts.h"

#include "title/Palette.h"
#include "title/SystemInfo.h"

namespace {

// Places of the placeholder rows, which share one name and so cannot be
// named members of their own.
template <class C, int I>
void* TitleReservedField(ScriptBASE* object) {
  // A pointer to member cannot name an array element, so the index is a template argument instead.
  // Each index makes a separate function with the plain PropertyPLACE signature: I = 2 yields the
  // address of the pointer in Reserved[2].
  return &static_cast<C*>(object)->Reserved[I].p;
}
template <int I>
void* PageReservedA(ScriptBASE* object) {
  // The cast is unchecked, so these rows may be applied only to a PageSCRIPT or a class derived
  // from it.
  return &static_cast<PageSCRIPT*>(object)->ReservedA[I].p;
}
template <int I>
void* PageReservedB(ScriptBASE* object) {
  // Separate from ReservedA because the rows of the two arrays stand in different places of the
  // page table, with the three action arrays between them.
  return &static_cast<PageSCRIPT*>(object)->ReservedB[I].p;
}

// Rows that share this name cannot be told apart by a lookup by name; only their Place functions
// differ.
constexpr const char* kTitlePlaceholder = "________";
// One underscore longer than the title's name, so the two are different strings and must not be
// merged.
constexpr const char* kPagePlaceholder = "_________";

}  // namespace

// The last number of a row is the oldest file version holding it, major << 16 | minor.
// DefBackColor with 0x10007 starts at major 1, minor 7, and BlackScreen with 0x10043 at major 1,
// minor 67 (0x43); files before those versions hold no such value.
const PropertyRow WindowSTYLE::PropertyTable[] = {
    QZ_ROW(WindowSTYLE, BorderStyle, PT_INT, 0),
    QZ_ROW(WindowSTYLE, HasCaption, PT_INT, 0),
    QZ_ROW(WindowSTYLE, CaptionStr, PT_STRING, 0),
    QZ_ROW(WindowSTYLE, HasMinBox, PT_INT, 0),
    QZ_ROW(WindowSTYLE, HasMaxBox, PT_INT, 0),
    QZ_ROW(WindowSTYLE, HasVScrollBar, PT_INT, 0),
    QZ_ROW(WindowSTYLE, HasHScrollBar, PT_INT, 0),
    QZ_ROW(WindowSTYLE, PosInScreen, PT_INT, 0),
    QZ_ROW(WindowSTYLE, SizeOption, PT_INT, 0),
    QZ_ROW(WindowSTYLE, InitCX, PT_INT, 0),
    QZ_ROW(WindowSTYLE, InitCY, PT_INT, 0),
    QZ_ROW(WindowSTYLE, DefBackColor, PT_INT, 0x10007),
    QZ_ROW(WindowSTYLE, BlackScreen, PT_INT, 0x10043),
    QZ_END_ROWS};

// The initial size is computed at run time, so it cannot be a member initialiser; both fields are
// already 0 when they are passed.
WindowSTYLE::WindowSTYLE() { GetDefaultPlayWindowSize(InitCX, InitCY); }

// Colors uses the owned form of the row because PT_INTARRAY expects the place of a CDWordArray
// pointer, not of the OwnedPTR around it.
const PropertyRow PaletteUSE::PropertyTable[] = {
    QZ_ROW(PaletteUSE, UseSystem, PT_INT, 0),
    QZ_ROW(PaletteUSE, Protect, PT_INT, 0),
    QZ_OWNED_ROW(PaletteUSE, Colors, PT_INTARRAY, 0),
    QZ_END_ROWS};

// A new palette starts as a copy of the global halftone entries, so later changes to Colors do not
// reach the shared table.
PaletteUSE::PaletteUSE() {
  Colors.reset(new CDWordArray);
  // SetAt writes only to elements that exist, so the array gets its full size before the loop.
  Colors->SetSize(256);
  const PALETTEENTRY* entries = GetGlobalHalftoneEntries();
  for (int i = 0; i < 256; ++i) {
    const PALETTEENTRY& e = entries[i];
    // Packs one entry into a word, red lowest: red 0x10, green 0x20, blue 0x30 and flags 0 give
    // 0x00302010. Widening to DWORD before the shift keeps flags of 0x80 and above out of the sign
    // bit of an int.
    Colors->SetAt(i, static_cast<DWORD>(e.peRed) | static_cast<DWORD>(e.peGreen) << 8 |
                         static_cast<DWORD>(e.peBlue) << 16 | static_cast<DWORD>(e.peFlags) << 24);
  }
}

// Plain integers that start at 0 through their initialisers, which is why this class needs no
// constructor.
const PropertyRow ReadUSE::PropertyTable[] = {
    QZ_ROW(ReadUSE, History, PT_INT, 0),
    QZ_ROW(ReadUSE, Note, PT_INT, 0),
    QZ_ROW(ReadUSE, BookMark, PT_INT, 0),
    QZ_ROW(ReadUSE, NextPrev, PT_INT, 0),
    QZ_ROW(ReadUSE, AddInMenu, PT_INT, 0),
    QZ_ROW(ReadUSE, AddInToolbar, PT_INT, 0),
    QZ_END_ROWS};

// The type of the Feedback row is a class code, which marks the value as an owned object rather
// than a plain one.
const PropertyRow MenuITEM::PropertyTable[] = {
    QZ_ROW(MenuITEM, Level, PT_INT, 0),
    QZ_ROW(MenuITEM, ID, PT_INT, 0),
    QZ_ROW(MenuITEM, String, PT_STRING, 0),
    QZ_ROW(MenuITEM, HotKey, PT_INT, 0),
    QZ_OWNED_ROW(MenuITEM, Feedback, CLS_FEEDBACKSCRIPT, 0),
    QZ_END_ROWS};

// A menu item has its feedback object from the start, unlike GadgetITEM, whose pointer starts
// null.
MenuITEM::MenuITEM() { Feedback.reset(new FeedbackSCRIPT); }

// PT_SCRIPTARRAY says only that the value is a ScriptARRAY; the class of its elements is recorded
// in the array's own ElementCode.
const PropertyRow PopupMENU::PropertyTable[] = {
    QZ_OWNED_ROW(PopupMENU, MenuItems, PT_SCRIPTARRAY, 0),
    QZ_END_ROWS};

const PropertyRow GadgetITEM::PropertyTable[] = {
    QZ_OWNED_ROW(GadgetITEM, Feedback, CLS_FEEDBACKSCRIPT, 0),
    QZ_END_ROWS};

// FlashDir is the one row here with a version limit: 0x10041 is major 1, minor 65. The six
// placeholder rows use indexes 0 to 5 and must stay within the size of Reserved.
const PropertyRow TitleSCRIPT::PropertyTable[] = {
    QZ_ROW(TitleSCRIPT, TitleCaption, PT_STRING, 0),
    QZ_ROW(TitleSCRIPT, Author, PT_STRING, 0),
    QZ_OWNED_ROW(TitleSCRIPT, PaletteUse, CLS_PALETTEUSE, 0),
    QZ_OWNED_ROW(TitleSCRIPT, ReadUse, CLS_READUSE, 0),
    QZ_OWNED_ROW(TitleSCRIPT, WindowsStyle, CLS_WINDOWSTYLE, 0),
    QZ_OWNED_ROW(TitleSCRIPT, Menus, PT_SCRIPTARRAY, 0),
    QZ_OWNED_ROW(TitleSCRIPT, SpeedBar, PT_SCRIPTARRAY, 0),
    QZ_ROW(TitleSCRIPT, MainDir, PT_STRING, 0),
    QZ_ROW(TitleSCRIPT, ImageDir, PT_STRING, 0),
    QZ_ROW(TitleSCRIPT, SoundDir, PT_STRING, 0),
    QZ_ROW(TitleSCRIPT, AnimDir, PT_STRING, 0),
    QZ_ROW(TitleSCRIPT, VideoDir, PT_STRING, 0),
    QZ_ROW(TitleSCRIPT, FlashDir, PT_STRING, 0x10041),
    {kTitlePlaceholder, 0, CLS_SCRIPTBASE, &TitleReservedField<TitleSCRIPT, 0>, 0},
    {kTitlePlaceholder, 0, CLS_SCRIPTBASE, &TitleReservedField<TitleSCRIPT, 1>, 0},
    {kTitlePlaceholder, 0, CLS_SCRIPTBASE, &TitleReservedField<TitleSCRIPT, 2>, 0},
    {kTitlePlaceholder, 0, CLS_SCRIPTBASE, &TitleReservedField<TitleSCRIPT, 3>, 0},
    {kTitlePlaceholder, 0, CLS_SCRIPTBASE, &TitleReservedField<TitleSCRIPT, 4>, 0},
    {kTitlePlaceholder, 0, CLS_SCRIPTBASE, &TitleReservedField<TitleSCRIPT, 5>, 0},
    QZ_END_ROWS};

// The palette, reader and window settings exist from construction on. Menus, SpeedBar and the
// reserved slots stay null, so code that reads them has to test first.
TitleSCRIPT::TitleSCRIPT() : TitleCaption("Untitle"), Author("noname") {
  PaletteUse.reset(new PaletteUSE);
  ReadUse.reset(new ReadUSE);
  WindowsStyle.reset(new WindowSTYLE);
}

// Placeholder rows fill two runs, four before KeyActions and nine after CommandActions, each bound
// to its own array element. A row added to a run needs a matching element in ReservedA or
// ReservedB.
const PropertyRow PageSCRIPT::PropertyTable[] = {
    QZ_ROW(PageSCRIPT, Background, PT_INT, 0),
    QZ_ROW(PageSCRIPT, BackColor, PT_INT, 0),
    QZ_ROW(PageSCRIPT, EnterOption, PT_INT, 0),
    QZ_OWNED_ROW(PageSCRIPT, EnterScript, CLS_ENTERSCRIPT, 0),
    QZ_ROW(PageSCRIPT, ExitOption, PT_INT, 0),
    QZ_OWNED_ROW(PageSCRIPT, ExitScript, CLS_ENTERSCRIPT, 0),
    QZ_ROW(PageSCRIPT, AfterEnter, PT_INT, 0),
    QZ_ROW(PageSCRIPT, HoldTime, PT_INT, 0),
    QZ_OWNED_ROW(PageSCRIPT, AutoLink, CLS_LINKSCRIPT, 0),
    QZ_OWNED_ROW(PageSCRIPT, BackSound, CLS_SOUNDSCRIPT, 0),
    QZ_ROW(PageSCRIPT, PageCaption, PT_STRING, 0),
    QZ_ROW(PageSCRIPT, Navigation, PT_INT, 0),
    QZ_ROW(PageSCRIPT, CursorNo, PT_INT, 0),
    QZ_OWNED_ROW(PageSCRIPT, LBUp, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(PageSCRIPT, LBDbClk, CLS_FEEDBACKSCRIPT, 0),
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedA<0>, 0},
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedA<1>, 0},
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedA<2>, 0},
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedA<3>, 0},
    QZ_OWNED_ROW(PageSCRIPT, KeyActions, PT_SCRIPTARRAY, 0),
    QZ_OWNED_ROW(PageSCRIPT, TimeActions, PT_SCRIPTARRAY, 0),
    QZ_OWNED_ROW(PageSCRIPT, CommandActions, PT_SCRIPTARRAY, 0),
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedB<0>, 0},
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedB<1>, 0},
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedB<2>, 0},
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedB<3>, 0},
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedB<4>, 0},
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedB<5>, 0},
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedB<6>, 0},
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedB<7>, 0},
    {kPagePlaceholder, 0, CLS_FEEDBACKSCRIPT, &PageReservedB<8>, 0},
    QZ_END_ROWS};

// Both motions are EnterSCRIPT objects, matching the CLS_ENTERSCRIPT code on both rows. The
// automatic link, sound, mouse responses and action arrays begin as null.
PageSCRIPT::PageSCRIPT() {
  EnterScript.reset(new EnterSCRIPT);
  ExitScript.reset(new EnterSCRIPT);
}

// The reserved rows have distinct names and members here, so unlike the page's placeholders each
// can be found by name and needs no Place function of its own.
const PropertyRow ObjectSCRIPT::PropertyTable[] = {
    QZ_OWNED_ROW(ObjectSCRIPT, EnterScript, CLS_ENTERSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, HoldScript, CLS_HOLDSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, ExitScript, CLS_EXITSCRIPT, 0),
    QZ_ROW(ObjectSCRIPT, InterActCondition, PT_STRING, 0),
    QZ_ROW(ObjectSCRIPT, CursorIndex, PT_INT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, LBDown, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, LBUp, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, LBDbClk, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, RBDown, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, RBUp, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, RBDbClk, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, CursorEnter, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, CursorOuter, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, DragDrop, CLS_DRAGANDDROP, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, BeforeEnter, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, AfterExit, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, Reserved1, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, Reserved2, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, Reserved3, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, Reserved4, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, Reserved5, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, Reserved6, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, Reserved7, CLS_FEEDBACKSCRIPT, 0),
    QZ_OWNED_ROW(ObjectSCRIPT, Reserved8, CLS_FEEDBACKSCRIPT, 0),
    QZ_END_ROWS};

ObjectSCRIPT::ObjectSCRIPT() {
  EnterScript.reset(new EnterSCRIPT);
  HoldScript.reset(new HoldSCRIPT);
  // The exit motion is an EnterSCRIPT although its row carries CLS_EXITSCRIPT. The member's typed
  // access casts to EnterSCRIPT without a check, so an object stored through that row must be one
  // too.
  ExitScript.reset(new EnterSCRIPT);
}
