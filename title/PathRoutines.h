// The program, driver and font folders and the path helpers built on them.
// Paths are Windows paths in the title encoding; the platform translates
// them when files are opened.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/Types.h"

// Sets the three folders from the program folder (no trailing backslash
// unless it is a drive root).
void SetProgramFolder(const char* folder);
const char* GetProgramFolder();
const char* GetDriverFolder();
const char* GetFontFolder();

// Appends a backslash unless the folder ends with one, then the name, in
// place. No path built here is ever cut short.
void AppendPath(std::string& folder, const char* name);
// The same into one shared buffer, overwritten by the next call.
const char* JoinPath(const char* folder, const char* name);
const char* ProgramPath(const char* name);
const char* DriverPath(const char* name);
const char* FontPath(const char* name);
// path with the extension of its name (from the name's last '.', the dot
// included; empty when it has none) replaced by what newExt gives for it.
// The name of an existing file that reaches the code as an alias is made
// from its host name, then aliased in turn, so a sibling (an index beside
// its content file, a picture's preview) is found under its own alias.
std::string ReplaceFileExt(const char* path, const std::function<std::string(const std::string&)>& newExt);
// Drive, folder and name of path (its extension dropped) with ext appended,
// as ReplaceFileExt makes it.
std::string ChangeFileExt(const char* path, const char* ext);
// From the last "." (searched back to the second character) to the end, in
// a shared buffer; "" when none.
const char* GetFileExt(const char* path);
// The first backslash of a text in the title encoding, stepping over whole
// characters (the second byte of a two-byte character may be 0x5C); null
// when there is none.
const char* FindBackslash(const char* text);
// Drive and folder of a path, with its trailing backslash.
std::string GetDriveAndFolder(const char* path);

int FileExists(const char* path);
int PathExists(const char* path);
DWORD GetFileSizeByName(const char* path);
int MakeDirs(const char* path);
// Removes blanks (spaces and the two-byte full-width blank) in place.
void TrimBlanks(char* text, int leading, int trailing, int all);
int RectsOverlap(const RECT& a, const RECT& b);
void* DupBlock(const void* block, int n);
// Packs a text in place: each group of up to four characters is read as
// base-96 digits (the character less 32, first character most significant)
// and its value stored in three bytes, least significant first. Four digits
// can exceed 24 bits; only the low 24 bits are kept. A last group of one to
// three characters takes as many bytes as it has characters (its value fits
// them), so the packed text never outgrows the text. A 0 follows the packed
// bytes; answers their number.
int PackBase96Text(char* text);
// Free bytes of the drive named by the first three characters of the path
// ("C:\"); 0 when the drive cannot be asked.
double GetDiskFreeBytes(const char* path);
// The last position of c in the text, the terminating 0 included (c = 0
// finds the terminator); null when none.
const char* FindLastChar(const char* text, int c);
