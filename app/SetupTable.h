// The start-up table "qzinit.tbl": a distributor's choice of the title to
// play when the command line is empty, a start-up picture with a sound, how
// long the picture stays and an alternate root for media files. The reader
// is a line-oriented section-and-key reader.
#pragma once

#include "platform/win32/Types.h"

struct SetupSTRUCT {
  SetupSTRUCT() = default;
  ~SetupSTRUCT();
  SetupSTRUCT(const SetupSTRUCT&) = delete;
  SetupSTRUCT& operator=(const SetupSTRUCT&) = delete;
  void FreeTexts();

  char* SetupTitleFile = nullptr;
  int NeedSetupImage = 0;
  char* SetupImageFile = nullptr;
  char* SetupSoundFile = nullptr;
  char* SourceInstallPath = nullptr;
  int SetupPauseTime = 0;  // tenths of a second
};

// The record OnSetupKey fills; start-up sets it just before reading.
extern SetupSTRUCT* g_pSetup;

// A key callback answers non-zero to go on reading.
using SetupKeyPROC = int (*)(const char* key, const char* value);
using SetupSectionPROC = SetupKeyPROC (*)(const char* section);

// Reads the whole file (a missing file reads nothing). keyProc is in force
// before the first section line.
void ReadSetupTable(const char* fileName, SetupSectionPROC sectionProc, SetupKeyPROC keyProc);
SetupKeyPROC OnSetupSection(const char* name);
int OnSetupKey(const char* key, const char* value);
// Blanks: space, tab, and the byte pair 0x90 0x21 at the start of a text.
char* SkipBlanks(char* text);
void TrimTrailingBlanks(char* text);
