// The settings a title, each page and each object carry: the play window,
// palette, reader aids, menus and media folders of the title; a page's
// background, motions, automatic link, sound and responses; an object's
// motions and responses.
#pragma once

#include "title/ActionScripts.h"

// Holds settings as plain members that generic code reaches through each class's static table, by
// way of PropertyCLASS. The table hands out untyped addresses, so a member's C++ type must agree
// with the type in its row; flags are int for that reason. Menu, gadget, palette and window
// settings hang below the title, while pages and objects own their motions and responses. Owners
// delete what they hold, and copies go through Assign because copy construction is disabled.
class WindowSTYLE : public PropertyCLASS<WindowSTYLE, ScriptBASE> {
 public:
  WindowSTYLE();
  static const PropertyRow PropertyTable[];

  int BorderStyle = 0;
  int HasCaption = 1;
  CString CaptionStr;
  int HasMinBox = 0;
  int HasMaxBox = 0;
  int HasVScrollBar = 0;
  int HasHScrollBar = 0;
  int PosInScreen = 0;
  int SizeOption = 2;
  // Zero only until the constructor asks for the default play window size.
  int InitCX = 0;
  int InitCY = 0;
  // White; the three colour bytes are equal, so their order does not matter.
  int DefBackColor = 0xFFFFFF;
  int BlackScreen = 0;
};

// Colour table of a title with two switches, both on by default; the constructor fills the table,
// so Colors is not null in a new object.
class PaletteUSE : public PropertyCLASS<PaletteUSE, ScriptBASE> {
 public:
  PaletteUSE();
  static const PropertyRow PropertyTable[];

  int UseSystem = 1;
  int Protect = 1;
  // 256 words, red, green, blue and flags from the low byte up.
  OwnedPTR<CDWordArray> Colors;
};

class ReadUSE : public PropertyCLASS<ReadUSE, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  int History = 0;
  int Note = 0;
  int BookMark = 0;
  int NextPrev = 0;
  int AddInMenu = 0;
  int AddInToolbar = 0;
};

class MenuITEM : public PropertyCLASS<MenuITEM, ScriptBASE> {
 public:
  MenuITEM();
  static const PropertyRow PropertyTable[];

  int Level = 0;
  int ID = 0;
  CString String;
  int HotKey = 0;
  // Created by the constructor; loading or setting the property may replace it.
  ObjectPTR<FeedbackSCRIPT> Feedback;
};

class PopupMENU : public PropertyCLASS<PopupMENU, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  // Null in a new menu, which therefore differs from an array with no elements.
  OwnedPTR<ScriptARRAY> MenuItems;
};

class GadgetITEM : public PropertyCLASS<GadgetITEM, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];

  // Null until one is set, as no constructor allocates it.
  ObjectPTR<FeedbackSCRIPT> Feedback;
};

// The title settings; the document makes it directly (it has no class code).
class TitleSCRIPT : public PropertyCLASS<TitleSCRIPT, ScriptBASE> {
 public:
  TitleSCRIPT();
  static const PropertyRow PropertyTable[];

  CString TitleCaption;
  CString Author;
  // This and the next two are allocated by the constructor. Typed access is an unchecked cast, so
  // each may hold only its declared class.
  ObjectPTR<PaletteUSE> PaletteUse;
  ObjectPTR<ReadUSE> ReadUse;
  ObjectPTR<WindowSTYLE> WindowsStyle;
  OwnedPTR<ScriptARRAY> Menus;
  OwnedPTR<ScriptARRAY> SpeedBar;
  CString MainDir;
  CString ImageDir;
  CString SoundDir;
  CString AnimDir;
  CString VideoDir;
  CString FlashDir;
  // Typed as the base class because the rows give these slots the code CLS_SCRIPTBASE.
  ObjectPTR<ScriptBASE> Reserved[6];
};

class PageSCRIPT : public PropertyCLASS<PageSCRIPT, ScriptBASE> {
 public:
  PageSCRIPT();
  static const PropertyRow PropertyTable[];

  int Background = 0;
  int BackColor = 0;
  int EnterOption = 0;
  ObjectPTR<EnterSCRIPT> EnterScript;
  int ExitOption = 0;
  // The same class as the enter motion, not a separate exit type.
  ObjectPTR<EnterSCRIPT> ExitScript;
  int AfterEnter = 0;
  int HoldTime = 0;
  // Optional, like the sound below: null in a new page.
  ObjectPTR<LinkSCRIPT> AutoLink;
  ObjectPTR<SoundSCRIPT> BackSound;
  CString PageCaption;
  int Navigation = 1;
  int CursorNo = 0;
  ObjectPTR<FeedbackSCRIPT> LBUp;
  ObjectPTR<FeedbackSCRIPT> LBDbClk;
  ObjectPTR<FeedbackSCRIPT> ReservedA[4];
  OwnedPTR<ScriptARRAY> KeyActions;      // KeyboardSCRIPTs
  OwnedPTR<ScriptARRAY> TimeActions;     // TimeACTIONs
  OwnedPTR<ScriptARRAY> CommandActions;  // CommandSCRIPTs
  // Nine elements for rows 0 to 8; shrinking the array would leave rows pointing past its end.
  ObjectPTR<FeedbackSCRIPT> ReservedB[9];
};

// Motions and mouse responses of one object. The three motions are allocated at construction; the
// responses and the drag and drop settings start null.
class ObjectSCRIPT : public PropertyCLASS<ObjectSCRIPT, ScriptBASE> {
 public:
  ObjectSCRIPT();
  static const PropertyRow PropertyTable[];

  ObjectPTR<EnterSCRIPT> EnterScript;
  ObjectPTR<HoldSCRIPT> HoldScript;
  ObjectPTR<EnterSCRIPT> ExitScript;
  CString InterActCondition;
  int CursorIndex = 0;
  ObjectPTR<FeedbackSCRIPT> LBDown;
  ObjectPTR<FeedbackSCRIPT> LBUp;
  ObjectPTR<FeedbackSCRIPT> LBDbClk;
  ObjectPTR<FeedbackSCRIPT> RBDown;
  ObjectPTR<FeedbackSCRIPT> RBUp;
  ObjectPTR<FeedbackSCRIPT> RBDbClk;
  ObjectPTR<FeedbackSCRIPT> CursorEnter;
  ObjectPTR<FeedbackSCRIPT> CursorOuter;
  ObjectPTR<DragAndDROP> DragDrop;
  ObjectPTR<FeedbackSCRIPT> BeforeEnter;
  ObjectPTR<FeedbackSCRIPT> AfterExit;
  ObjectPTR<FeedbackSCRIPT> Reserved1;
  ObjectPTR<FeedbackSCRIPT> Reserved2;
  ObjectPTR<FeedbackSCRIPT> Reserved3;
  ObjectPTR<FeedbackSCRIPT> Reserved4;
  ObjectPTR<FeedbackSCRIPT> Reserved5;
  ObjectPTR<FeedbackSCRIPT> Reserved6;
  ObjectPTR<FeedbackSCRIPT> Reserved7;
  ObjectPTR<FeedbackSCRIPT> Reserved8;
};
