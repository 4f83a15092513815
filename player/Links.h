// Links and navigation: where a response leads once its program and effects
// are done. The PlayFRAME operations (one per link kind, also called by the
// navigation built-ins) are in Links.cpp; the helpers that start programs,
// open documents by their file association and open web pages are in
// LinkPrograms.cpp.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/Types.h"

class PlayFRAME;

// Link kinds (LinkSCRIPT Type).
enum : int {
  LK_NEXT_PAGE = 0,
  LK_PREV_PAGE = 1,
  LK_NAMED_PAGE = 2,
  LK_POPUP_PAGE = 3,
  LK_ERASE_PAGE = 4,
  LK_RETURN = 5,
  LK_NEXT_SUBPAGE = 6,
  LK_PREV_SUBPAGE = 7,
  LK_SELECT_SUBPAGE = 8,
  LK_EXIT = 9,
  LK_OTHER_TITLE = 10,
  LK_PROGRAM = 11,
  LK_WEB_PAGE = 12,
};

// Modes of the page entries made by links.
constexpr int kEnterReplace = 1;          // replaces the given layer
constexpr int kEnterPopup = 2;            // a sub-layer of the given layer
constexpr int kEnterReplaceQuiet = 0x11;  // replace, no history entry
constexpr int kEnterInsideQuiet = 0x12;   // inside, no history entry

// How much of a link's program text is taken as its command line.
constexpr std::size_t kProgramTextChars = 256;

// Starts a command line (the program and its arguments split by the
// platform's rules); with wait, waits for it to end while the frame (when
// given) keeps painting but runs no events, timers or auto-advances. 1 when
// the program started.
int RunExternalProgram(PlayFRAME* frame, const std::string& commandLine, UINT show, int wait);
// Opens a file with the program its file type names for "open" (or
// "play"); 0 when the type has no command, the path is empty or begins with
// "-", or the program did not start.
int OpenWithAssociation(PlayFRAME* frame, const std::string& path, int wait);
// Opens an address with the program registered for web pages, without
// waiting; an address beginning with "-" is refused.
void OpenInBrowser(const std::string& address);
// The argument list of an association's command with the file placed at
// its argument position: the program (unquoted) and the file; whatever
// followed the program (a "%1" placeholder) is dropped.
std::vector<std::string> AssociationArgv(const std::string& command, const std::string& path);
// The default value of a key below HKEY_CLASSES_ROOT; false when missing.
bool ReadClassValue(const std::string& key, std::string* value);
