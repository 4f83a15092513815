// Windows paths to host paths and back.
//
// The code above the platform names files the Windows way: bytes in the
// title encoding, '\' between components, a drive letter in front. Every file
// call of this layer turns such a path into a host path:
//   1. the bytes are decoded from the code page to UTF-8 (CodePage.h);
//   2. '\' and '/' both separate components; "." is dropped and ".." goes up
//      one component, never above the drive's root;
//   3. "X:" selects the drive X, whose host root comes from the drive table
//      (by default C: -> "/"; the environment variable QZ_DRIVE_X=/some/dir
//      adds or changes drive X, the letter in either case, a relative folder
//      counting from the current folder when the table is made); a path with no drive letter that starts with
//      a separator is on the current drive; other paths are relative to the
//      current directory ("X:name" on the current drive too);
//   4. each component is looked up in its folder ignoring ASCII letter case;
//      an exact match wins, then the first match in byte order, then the
//      entry whose alias (below) it is. A component that does not exist is
//      kept as written, and so is everything after it, so that a file can be
//      created under its Windows name.
// Host names the code page cannot hold, or that hold a character no Windows
// name can ('\\' in a folder's name), reach the code above as aliases made
// of what it can hold ("niño" -> "ni_o~3A0F1C", see WindowsNameOf), so that
// paths built on them (a title's folder and its media) lead back to the
// host's own names.
// A path that already is valid UTF-8 is also tried byte for byte when its
// decoded form does not exist, so host paths handed through (command line,
// test folders) still resolve.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/Types.h"

namespace qz {

struct ResolvedPath {
  std::string host;     // the host path (UTF-8), absolute
  bool exists = false;  // every component was found
  bool isDirectory = false;
  bool parentExists = false;  // every component but the last was found, as folders
};

ResolvedPath ResolveWindowsPath(LPCSTR winPath);
// Shorthand for ResolveWindowsPath(winPath).host.
std::string PathMapToHost(LPCSTR winPath);
// The Windows form of a host path in the title encoding: the drive whose root
// is the longest prefix of the path, then its components with '\', each as
// WindowsNameOf gives it.
std::string PathMapToWindows(const std::string& hostPath);
// A host file name (UTF-8, or any bytes) in the title encoding: the name
// itself when the code page holds it, else its alias: the name with '_' for
// each character the code page cannot hold, then '~' and six hex digits of
// a checksum of the whole name, before the extension ("Ölfeld.qzr" ->
// "_lfeld~XXXXXX.qzr").
std::string WindowsNameOf(const std::string& hostName);
// Whether a host name reaches the code above as an alias: the code page
// cannot hold it, or it holds a character no Windows name can ('\\', ':',
// '*', '?', '"', '<', '>', '|').
bool HostNameNeedsAlias(const std::string& hostName);

// Maps a drive letter to a host folder; an empty root removes the drive.
void PathMapSetDrive(char letter, const std::string& hostRoot);
std::string PathMapGetDrive(char letter);
// The drive table back to its defaults (C: -> "/" and QZ_DRIVE_X variables).
void PathMapReset();

// Compares two UTF-8 names ignoring the case of ASCII letters.
bool NamesEqualNoCase(const std::string& a, const std::string& b);
// The entry of the host folder hostDir named name (UTF-8), found as a
// Windows name is, ignoring the case of ASCII letters: name itself when it
// is there or nothing matches.
std::string HostEntryNamed(const std::string& hostDir, const std::string& name);

// The work this process has asked of the host through the kernel, dialog
// and process calls, in steps of about a microsecond: a folder entry looked
// at is one step, a call that touches the file system (stat, open, read,
// write, close) kHostStepsPerCall, a program started or a question answered
// much more. Callers that bound the time of what they run (the script host)
// read it before and after a call; it only ever grows.
constexpr std::uint64_t kHostStepsPerCall = 4;
void CountHostWork(std::uint64_t steps);
std::uint64_t HostWorkDone();
// A call whose work grows with what it finds (a folder of many entries
// listed) asks between pieces of about kHostStepsPerPiece steps whether its
// caller wants it abandoned, and then fails with ERROR_OPERATION_ABORTED.
// The check is the caller's (the script host installs one while a built-in
// runs); null, or none installed: never.
constexpr std::uint64_t kHostStepsPerPiece = 1024;
using HostAbandonCHECK = bool (*)();
void SetHostAbandonCheck(HostAbandonCHECK check);
bool HostWorkAbandoned();

}  // namespace qz
