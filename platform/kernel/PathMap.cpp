#include "platform/kernel/PathMap.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/afx/CodePage.h"

namespace {

std::mutex g_driveMutex;
bool g_drivesReady = false;
std::map<char, std::string> g_drives;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string StripTrailingSlashes(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

void LoadDefaultsLocked() {
  g_drives.clear();
  g_drives['C'] = std::string(1, '/');
  for (char l = 'A'; l <= 'Z'; ++l) {
    // Drive letters are the same in either case: QZ_DRIVE_d maps D: when
    // QZ_DRIVE_D is not set.
    const char* v = nullptr;
    for (char letter : {l, Lower(l)}) {
      std::string name = "QZ_DRIVE_";
      name.push_back(letter);
      v = std::getenv(name.c_str());
      if (v && *v) break;
    }
    if (!v || !*v) continue;
    std::string root = v;
    // A relative folder is taken from the current folder of the moment the
    // table is made (the program makes it before it changes folder).
    if (root[0] != '/') {
      char cwd[4096];
      if (!getcwd(cwd, sizeof cwd)) continue;
      root = std::string(cwd) + "/" + root;
    }
    g_drives[l] = StripTrailingSlashes(root);
  }
  g_drivesReady = true;
}

std::map<char, std::string> DrivesSnapshot() {
  std::lock_guard<std::mutex> lock(g_driveMutex);
  if (!g_drivesReady) LoadDefaultsLocked();
  return g_drives;
}

std::string HostCwd() {
  std::vector<char> buf(4096);
  if (!getcwd(buf.data(), buf.size())) return "/";
  return buf.data();
}

// The components of a Windows path ('\\' and '/' separate them) or, with
// hostOnly, of a host path (where '\\' is a character of a name).
std::vector<std::string> SplitComponents(const std::string& s, bool hostOnly = false) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == '/' || (c == '\\' && !hostOnly)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The drive letter of the current directory, 0 when no drive holds it.
char CurrentDrive(const std::map<char, std::string>& drives, const std::string& cwd) {
  char best = 0;
  size_t bestLen = 0;
  for (const auto& [letter, root] : drives) {
    bool under = root == "/" || cwd == root || (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
                                                cwd[root.size()] == '/');
    if (under && (best == 0 || root.size() > bestLen)) {
      best = letter;
      bestLen = root.size();
    }
  }
  return best;
}

bool StatPath(const std::string& p, struct stat& st) {
  qz::CountHostWork(qz::kHostStepsPerCall);
  return ::stat(p.c_str(), &st) == 0;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The length of the UTF-8 sequence at s[i], or 0 when none starts there.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size() || !qz::IsValidUtf8(std::string_view(s).substr(i, n))) return 0;
  return n;
}

// Characters a host name may hold that a Windows name cannot: '\\' would
// split it, ':' name a drive, '*' and '?' match other names.
bool ReservedInWindowsNames(char c) { return std::strchr("\\:*?\"<>|", c) != nullptr && c != '\0'; }

// The characters of a host name in the title encoding, '_' for each one the
// code page cannot hold or a Windows name cannot (and for each byte that is
// no UTF-8 character).
std::string HeldCharacters(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = Utf8Length(name, i);
    if (n == 0 || (n == 1 && ReservedInWindowsNames(name[i]))) {
      out.push_back('_');
      ++i;
      continue;
    }
    bool exact = false;
    std::string one = qz::Utf8ToAnsi(std::string_view(name).substr(i, n), &exact);
    out += exact ? one : std::string(1, '_');
    i += n;
  }
  return out;
}

// True when a component may be an alias: '~' and six hex digits before the
// extension.
bool MayBeAlias(const std::string& component) {
  const std::size_t tilde = component.rfind('~');
  if (tilde == std::string::npos || tilde + 7 > component.size()) return false;
  for (std::size_t i = tilde + 1; i < tilde + 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(component[i]))) return false;
  return tilde + 7 == component.size() || component[tilde + 7] == '.';
}

// Finds the entry of dir whose alias the component (UTF-8) is. Kept out of
// line: inlined into the path walk, g++ 12 with the thread sanitizer at -O2
// takes the sorted names' release for a delete of the walk's own string.
[[gnu::noinline]] bool FindEntryByAlias(const std::string& dir, const std::string& want, std::string& found) {
  if (!MayBeAlias(want)) return false;
  qz::CountHostWork(qz::kHostStepsPerCall);
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return false;
  std::vector<std::string> matches;
  while (dirent* e = readdir(d)) {
    qz::CountHostWork(1);
    std::string n = e->d_name;
    if (qz::HostNameNeedsAlias(n) && qz::NamesEqualNoCase(qz::AnsiToUtf8(qz::WindowsNameOf(n)), want)) {
      matches.push_back(n);
    }
  }
  closedir(d);
  if (matches.empty()) return false;
  std::sort(matches.begin(), matches.end());
  found = matches.front();
  return true;
}

// Finds the entry of dir whose name equals want ignoring ASCII case.
bool FindEntryNoCase(const std::string& dir, const std::string& want, std::string& found) {
  qz::CountHostWork(qz::kHostStepsPerCall);
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return false;
  std::vector<std::string> matches;
  while (dirent* e = readdir(d)) {
    qz::CountHostWork(1);
    std::string n = e->d_name;
    if (qz::NamesEqualNoCase(n, want)) matches.push_back(n);
  }
  closedir(d);
  if (matches.empty()) return false;
  std::sort(matches.begin(), matches.end());
  found = matches.front();
  return true;
}

qz::ResolvedPath ResolveUtf8(const std::string& path) {
  auto drives = DrivesSnapshot();
  std::string cwd = HostCwd();
  std::string root;
  std::vector<std::string> base;  // components below root that the path starts from
  std::string rest = path;

  auto rootOf = [&](char letter) -> std::string {
    auto it = drives.find(letter);
    return it == drives.end() ? std::string() : it->second;
  };
  auto cwdBelow = [&](const std::string& r) {
    if (r == "/") return SplitComponents(cwd);
    return SplitComponents(cwd.substr(std::min(cwd.size(), r.size())));
  };

  if (rest.size() >= 2 && rest[1] == ':' && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    char letter = Upper(rest[0]);
    rest = rest.substr(2);
    root = rootOf(letter);
    if (root.empty()) {
      // An unmapped drive resolves to nothing that exists.
      root = "/nonexistent-drive-";
      root.push_back(letter);
    } else if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
      if (CurrentDrive(drives, cwd) == letter) base = cwdBelow(root);
    }
  } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    char cur = CurrentDrive(drives, cwd);
    root = cur ? rootOf(cur) : std::string(1, '/');
  } else {
    root.assign(1, '/');
    base = SplitComponents(cwd);
  }

  std::vector<std::string> comps = base;
  for (const auto& c : SplitComponents(rest)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!comps.empty()) comps.pop_back();
      continue;
    }
    comps.push_back(c);
  }

  qz::ResolvedPath r;
  std::string cur = root;
  bool found = true;
  struct stat st {};
  bool curIsDir = StatPath(cur, st) && S_ISDIR(st.st_mode);
  if (!curIsDir) found = false;
  for (size_t i = 0; i < comps.size(); ++i) {
    bool last = i + 1 == comps.size();
    if (last) r.parentExists = found && curIsDir;
    if (found && curIsDir) {
      std::string exact = JoinHost(cur, comps[i]);
      std::string match;
      if (StatPath(exact, st)) {
        cur = exact;
      } else if (FindEntryNoCase(cur, comps[i], match) || FindEntryByAlias(cur, comps[i], match)) {
        cur = JoinHost(cur, match);
        if (!StatPath(cur, st)) found = false;
      } else {
        cur = exact;
        found = false;
      }
      if (found) curIsDir = S_ISDIR(st.st_mode);
    } else {
      cur = JoinHost(cur, comps[i]);
      found = false;
    }
  }
  if (comps.empty()) r.parentExists = found;
  r.host = cur;
  r.exists = found;
  r.isDirectory = found && curIsDir;
  return r;
}

}  // namespace

namespace qz {

namespace {
std::atomic<std::uint64_t> g_hostWork{0};
}  // namespace

void CountHostWork(std::uint64_t steps) { g_hostWork.fetch_add(steps, std::memory_order_relaxed); }
std::uint64_t HostWorkDone() { return g_hostWork.load(std::memory_order_relaxed); }

namespace {
HostAbandonCHECK g_abandonCheck = nullptr;
}  // namespace

void SetHostAbandonCheck(HostAbandonCHECK check) { g_abandonCheck = check; }
bool HostWorkAbandoned() { return g_abandonCheck && g_abandonCheck(); }

std::string HostEntryNamed(const std::string& hostDir, const std::string& name) {
  struct stat st {};
  std::string found;
  if (StatPath(JoinHost(hostDir, name), st) || !FindEntryNoCase(hostDir, name, found)) return name;
  return found;
}

bool NamesEqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

ResolvedPath ResolveWindowsPath(LPCSTR winPath) {
  std::string raw = winPath ? winPath : "";
  std::string decoded = AnsiToUtf8(raw);
  ResolvedPath r = ResolveUtf8(decoded);
  if (!r.exists && decoded != raw && IsValidUtf8(raw)) {
    ResolvedPath alt = ResolveUtf8(raw);
    if (alt.exists || (alt.parentExists && !r.parentExists)) return alt;
  }
  return r;
}

std::string PathMapToHost(LPCSTR winPath) { return ResolveWindowsPath(winPath).host; }

std::string PathMapToWindows(const std::string& hostPath) {
  std::string abs = hostPath;
  if (abs.empty() || abs[0] != '/') abs = JoinHost(HostCwd(), abs);
  std::vector<std::string> comps;
  for (const auto& c : SplitComponents(abs, true)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!comps.empty()) comps.pop_back();
      continue;
    }
    comps.push_back(c);
  }
  std::string norm = "/";
  for (size_t i = 0; i < comps.size(); ++i) norm += (i ? "/" : "") + comps[i];

  auto drives = DrivesSnapshot();
  char letter = CurrentDrive(drives, norm);
  std::string rest = norm;
  if (letter) {
    const std::string& root = drives[letter];
    rest = root == "/" ? norm : norm.substr(root.size());
  } else {
    letter = 'C';
  }
  std::string out(1, letter);
  out += ":";
  for (const auto& c : SplitComponents(rest, true)) out += "\\" + WindowsNameOf(c);
  if (out.size() == 2) out += "\\";
  return out;
}

bool HostNameNeedsAlias(const std::string& hostName) {
  bool exact = false;
  Utf8ToAnsi(hostName, &exact);
  return !exact || std::any_of(hostName.begin(), hostName.end(), ReservedInWindowsNames);
}

std::string WindowsNameOf(const std::string& hostName) {
  if (!HostNameNeedsAlias(hostName)) return Utf8ToAnsi(hostName);
  // FNV-1a over the host's bytes tells apart names that differ only in
  // characters the code page cannot hold.
  std::uint32_t sum = 2166136261u;
  for (unsigned char c : hostName) sum = (sum ^ c) * 16777619u;
  std::size_t dot = hostName.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = hostName.size();
  char mark[8];
  std::snprintf(mark, sizeof mark, "~%06X", static_cast<unsigned>(sum & 0xFFFFFF));
  return HeldCharacters(hostName.substr(0, dot)) + mark + HeldCharacters(hostName.substr(dot));
}

void PathMapSetDrive(char letter, const std::string& hostRoot) {
  std::lock_guard<std::mutex> lock(g_driveMutex);
  if (!g_drivesReady) LoadDefaultsLocked();
  letter = Upper(letter);
  if (hostRoot.empty()) {
    g_drives.erase(letter);
  } else {
    g_drives[letter] = StripTrailingSlashes(hostRoot);
  }
}

std::string PathMapGetDrive(char letter) {
  auto drives = DrivesSnapshot();
  auto it = drives.find(Upper(letter));
  return it == drives.end() ? std::string() : it->second;
}

void PathMapReset() {
  std::lock_guard<std::mutex> lock(g_driveMutex);
  LoadDefaultsLocked();
}

}  // namespace qz
