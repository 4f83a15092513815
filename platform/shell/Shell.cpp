/*
 * Answers a small, read-only part of the registry from file associations, and starts programs.
 * KeyPath turns a key and sub-key into one lower-case path, KeyValue asks the association provider
 * for its value, and the Reg functions turn the outcome into an error code. No values are stored:
 * a key exists exactly when its value is not empty, and each query works it out anew. Both
 * providers are borrowed pointers, with a built-in one used while they are null.
 */
#include "platform/shell/Shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Process.h"

namespace {

std::string Lower(std::string s) {
  // Changes ASCII letters only, whatever the locale; bytes of UTF-8 sequences pass through
  // untouched.
  for (char& c : s) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return s;
}

// The order is a ranking: the user's folder comes before the system ones, and MimeTypeOfExtension
// stops at the first that knows the extension. A variable set to nothing counts as unset.
std::vector<std::string> DataDirs() {
  std::vector<std::string> dirs;
  if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home) {
    dirs.push_back(home);
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    dirs.push_back(std::string(h) + "/.local/share");
  }
  std::string system = "/usr/local/share:/usr/share";
  if (const char* d = std::getenv("XDG_DATA_DIRS"); d && *d) system = d;
  size_t start = 0;
  while (start <= system.size()) {
    size_t end = system.find(':', start);
    if (end == std::string::npos) end = system.size();
    // Empty parts are dropped, so "/a::/b" gives "/a" and "/b".
    if (end > start) dirs.push_back(system.substr(start, end - start));
    start = end + 1;
  }
  return dirs;
}

bool OnSearchPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string candidate = p.substr(start, end - start) + "/" + program;
    // An empty PATH entry is skipped and does not stand for the current folder.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The system's associations: the MIME database for types, xdg-open for
// opening any known type.
class SystemASSOCIATIONS : public ShellASSOCIATIONS {
 public:
  std::string TypeOfExtension(const std::string& extension) override {
    return qz::MimeTypeOfExtension(extension, DataDirs());
  }
  std::string CommandOfType(const std::string& type, const std::string& verb) override {
    // The type only has to be known, since xdg-open picks the program itself. Any verb but "open"
    // gets an empty answer, which makes its key not exist.
    if (type.empty() || verb != "open" || !OnSearchPath("xdg-open")) return {};
    return "\"xdg-open\" \"%1\"";
  }
};

class SystemLAUNCHER : public ShellLAUNCHER {
 public:
  UINT Exec(const char* commandLine, UINT show) override { return WinExec(commandLine, show); }
  HANDLE Start(const char* commandLine, UINT show) override {
    // CreateProcessA takes a writable command line, so it gets a copy.
    std::string line = commandLine ? commandLine : "";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // Without this flag wShowWindow is ignored.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
    // Only the process handle is handed out, and the caller gives it back through Close.
    CloseHandle(pi.hThread);
    return pi.hProcess;
  }
  DWORD Wait(HANDLE process, DWORD milliseconds) override { return WaitForSingleObject(process, milliseconds); }
  void Close(HANDLE process) override { CloseHandle(process); }
};

ShellASSOCIATIONS* g_associations = nullptr;
ShellLAUNCHER* g_launcher = nullptr;

ShellASSOCIATIONS& Associations() {
  static SystemASSOCIATIONS system;
  // Chosen on every call, so a newly installed provider also answers for keys already open, which
  // hold just a path.
  return g_associations ? *g_associations : system;
}

// An open key: the path below HKEY_CLASSES_ROOT, lower-cased.
struct KeyOBJECT : KernelObject {
  std::string path;
};

// The default value of a key path; false when the key does not exist.
bool KeyValue(const std::string& path, std::string* value) {
  if (path.empty()) return false;
  // A leading dot marks an extension, which has a value of its own but no sub-keys.
  if (path[0] == '.') {
    if (path.find('\\') != std::string::npos) return false;
    *value = Associations().TypeOfExtension(path);
    return !value->empty();
  }
  for (const char* verb : {"open", "play"}) {
    std::string tail = std::string("\\shell\\") + verb + "\\command";
    // The path must be longer than the tail, so the type is never empty.
    // "text/html\shell\open\command" splits into "text/html" and "open"; a bare "text/html"
    // matches neither verb and is no key.
    if (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) {
      *value = Associations().CommandOfType(path.substr(0, path.size() - tail.size()), verb);
      return !value->empty();
    }
  }
  return false;
}

std::string KeyPath(HKEY key, LPCSTR subKey, bool* ok) {
  std::string base;
  *ok = true;
  if (key != HKEY_CLASSES_ROOT) {
    // A handle that is not an open key clears ok, which callers report as ERROR_INVALID_HANDLE,
    // apart from a path that is merely unknown.
    auto* k = qz::LookupKernelObjectAs<KeyOBJECT>(static_cast<HANDLE>(key));
    if (!k) {
      *ok = false;
      return {};
    }
    base = k->path;
  }
  std::string sub = subKey ? Lower(subKey) : std::string();
  if (base.empty()) return sub;
  return sub.empty() ? base : base + "\\" + sub;
}

}  // namespace

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  bool ok = false;
  std::string path = KeyPath(key, subKey, &ok);
  if (!ok) return ERROR_INVALID_HANDLE;
  std::string value;
  // The value itself is not kept; it only proves that the key exists.
  if (!KeyValue(path, &value)) return ERROR_FILE_NOT_FOUND;
  auto* k = new KeyOBJECT;
  k->path = path;
  *result = static_cast<HKEY>(qz::RegisterKernelObject(k));
  return ERROR_SUCCESS;
}

LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR value, LONG* size) {
  bool ok = false;
  std::string path = KeyPath(key, subKey, &ok);
  if (!ok) return ERROR_INVALID_HANDLE;
  std::string text;
  if (!KeyValue(path, &text)) return ERROR_FILE_NOT_FOUND;
  // Counts the closing NUL: "text/html" has 9 characters and needs 10 bytes.
  LONG needed = static_cast<LONG>(text.size() + 1);
  if (!size) return ERROR_INVALID_PARAMETER;
  if (!value) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  // A buffer that is too small is left unwritten.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::copy(text.begin(), text.end(), value);
  value[text.size()] = '\0';
  *size = needed;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  // The root is a fixed constant and not a registered object, so there is nothing to close.
  if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  return CloseHandle(static_cast<HANDLE>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// The provider must outlive its use here, until another or null is installed.
void SetShellAssociations(ShellASSOCIATIONS* associations) { g_associations = associations; }

ShellLAUNCHER& TheShellLauncher() {
  static SystemLAUNCHER system;
  return g_launcher ? *g_launcher : system;
}

void SetShellLauncher(ShellLAUNCHER* launcher) { g_launcher = launcher; }

namespace qz {

std::string QuoteCommandArgument(const std::string& argument) {
  // Quotes are added even when not needed, so that an empty argument survives as a pair of quotes.
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      // Backslashes are held back until the next character shows whether they need doubling.
      ++slashes;
      continue;
    }
    if (c == '"') {
      // One backslash before a quote becomes three: two stand for the backslash and the third
      // escapes the quote. Before any other character the count stays as it was, so C:\dir is
      // unchanged.
      out.append(slashes * 2 + 1, '\\');
    } else {
      out.append(slashes, '\\');
    }
    slashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote are doubled so that it stays one.
  out.append(slashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) {
    // A quoted argument is at least two characters long, so the line is empty only before the
    // first one.
    if (!line.empty()) line.push_back(' ');
    line += QuoteCommandArgument(a);
  }
  return line;
}

std::string MimeTypeOfExtension(const std::string& extension, const std::vector<std::string>& dataDirs) {
  if (extension.size() < 2 || extension[0] != '.') return {};
  std::string pattern = "*";
  pattern += Lower(extension);
  std::string best;
  int bestWeight = -1;
  for (const std::string& dir : dataDirs) {
    // A folder without this file simply yields no lines, and the search moves on.
    std::ifstream globs(dir + "/mime/globs2");
    std::string line;
    while (std::getline(globs, line)) {
      // weight:type:pattern[:flags]
      if (line.empty() || line[0] == '#') continue;
      size_t a = line.find(':');
      // In "50:text/html:*.html" a is 2 and b is 12, so the type is the 9 characters from position
      // 3. Lines with fewer than two colons are skipped.
      size_t b = a == std::string::npos ? a : line.find(':', a + 1);
      if (b == std::string::npos) continue;
      size_t c = line.find(':', b + 1);
      std::string glob = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
      // The whole pattern must match, ignoring case, so only plain "*.ext" globs count.
      if (Lower(glob) != pattern) continue;
      int weight = std::atoi(line.substr(0, a).c_str());
      // Among equal weights the earlier line stays; starting at -1 lets a weight of 0 count.
      if (weight > bestWeight) {
        bestWeight = weight;
        best = line.substr(a + 1, b - a - 1);
      }
    }
    // The first folder that knows the extension decides.
    if (!best.empty()) break;
  }
  return best;
}

}  // namespace qz
