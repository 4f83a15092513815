// The run-time tables handed to import filters: string, file, memory and
// math functions with the C library's meaning and argument order. Paths are
// Windows paths in the title encoding and resolve as every other file of the
// program does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "media/import/ImportFilter.h"
#include "platform/kernel/FileApi.h"
#include "platform/kernel/PathMap.h"
#include "text/MbString.h"

// Gives import filters their run-time library as four constant tables of function pointers, each
// reached through its own getter at the end. Library functions go in directly where their
// signature fits; the rest are thin wrappers that translate open flags, map paths to host paths,
// pack file times or pick one overload. Handles from the table's open function are host
// descriptors and serve its read, seek, length and time functions, while streams have a separate
// set. The tables hold no state of their own.
int FindStringInList(const char* text, const char* const* list) {
  if (!text || !list) return -1;
  // The list ends at its first null pointer, so it needs no count. With duplicate entries the
  // lowest index wins.
  for (int i = 0; list[i]; ++i)
    if (MbStrICmp(text, list[i]) == 0) return i;
  return -1;
}

namespace {

// Digits come out lowest first into a scratch array and are then copied backwards. The value -255
// gives "-255" in base 10 and "ffffff01" in base 16.
char* Itoa(int value, char* buffer, int radix) {
  if (!buffer) return nullptr;
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return buffer;
  }
  // Like the C library's itoa: a sign only in base 10, other bases show the
  // value's 32-bit pattern.
  const bool negative = radix == 10 && value < 0;
  // Negating as unsigned keeps the smallest int defined: -2147483648 becomes 2147483648, which a
  // signed negation could not hold.
  std::uint32_t v = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  // Base 2 is the longest case, with 32 digits.
  char digits[33];
  int n = 0;
  // The test comes last so that zero still yields one digit.
  do {
    const unsigned d = v % static_cast<unsigned>(radix);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    v /= static_cast<unsigned>(radix);
  } while (v);
  char* out = buffer;
  if (negative) *out++ = '-';
  while (n) *out++ = digits[--n];
  *out = 0;
  return buffer;
}

// Folds case byte by byte, unlike the multibyte comparisons in the string table. The sign of the
// result orders the lowered bytes, and a count of 0 compares equal.
int MemICmp(const void* a, const void* b, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < n; ++i) {
    const int x = std::tolower(p[i]), y = std::tolower(q[i]);
    if (x != y) return x - y;
  }
  return 0;
}

int Open(const char* path, int flags) {
  if (!path) return -1;
  // Only the access mode and the create, truncate and append bits carry over.
  const int access = flags & 3;
  // The flag values are translated because the host's own bits may differ: 0x0301 becomes write,
  // create and truncate. Access value 3 falls back to read only.
  int host = access == 1 ? O_WRONLY : access == 2 ? O_RDWR : O_RDONLY;
  if (flags & 0x0100) host |= O_CREAT;
  if (flags & 0x0200) host |= O_TRUNC;
  if (flags & 0x0008) host |= O_APPEND;
  return ::open(qz::PathMapToHost(path).c_str(), host | O_CLOEXEC, 0644);
}

long Seek(int handle, long offset, int origin) { return static_cast<long>(::lseek(handle, offset, origin)); }
int Read(int handle, void* buffer, unsigned count) { return static_cast<int>(::read(handle, buffer, count)); }
int Write(int handle, const void* buffer, unsigned count) { return static_cast<int>(::write(handle, buffer, count)); }
int Close(int handle) { return ::close(handle); }

// Asks for the file's status instead of seeking to the end, so the handle's position stays put.
long FileLength(int handle) {
  struct stat st {};
  return ::fstat(handle, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::FILE* FOpen(const char* path, const char* mode) { return path && mode ? qz::OpenHostFile(path, mode) : nullptr; }
int FSeek(std::FILE* f, long offset, int origin) { return std::fseek(f, offset, origin); }
std::size_t FRead(void* b, std::size_t s, std::size_t n, std::FILE* f) { return std::fread(b, s, n, f); }
std::size_t FWrite(const void* b, std::size_t s, std::size_t n, std::FILE* f) { return std::fwrite(b, s, n, f); }
int FClose(std::FILE* f) { return std::fclose(f); }
int FGetC(std::FILE* f) { return std::fgetc(f); }
char* FGetS(char* b, int n, std::FILE* f) { return std::fgets(b, n, f); }

// A variadic function cannot hand its "..." on directly, so this and the next three go through the
// library's va_list forms.
int FScanF(std::FILE* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vfscanf(f, format, args);
  va_end(args);
  return n;
}

int FPrintF(std::FILE* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vfprintf(f, format, args);
  va_end(args);
  return n;
}

int SScanF(const char* text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsscanf(text, format, args);
  va_end(args);
  return n;
}

int SPrintF(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsprintf(buffer, format, args);
  va_end(args);
  return n;
}

// Packs local time into two words, time first and date second.
int GetFTime(int handle, std::uint16_t stamp[2]) {
  struct stat st {};
  if (!stamp || ::fstat(handle, &st) != 0) return -1;
  std::tm local{};
  const std::time_t t = st.st_mtime;
  // The year has seven bits counted from 1980, so only 1980 to 2107 can be stored.
  if (!localtime_r(&t, &local) || local.tm_year < 80 || local.tm_year > 80 + 127) return -1;
  // Seconds are stored halved to fit five bits: 13:45:31 packs to 0x6DAF and reads back as
  // 13:45:30.
  stamp[0] = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  stamp[1] = static_cast<std::uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  return 0;
}

int SetFTime(int handle, const std::uint16_t stamp[2]) {
  if (!stamp) return -1;
  std::tm local{};
  local.tm_year = (stamp[1] >> 9) + 80;
  local.tm_mon = ((stamp[1] >> 5) & 15) - 1;
  local.tm_mday = stamp[1] & 31;
  local.tm_hour = stamp[0] >> 11;
  local.tm_min = (stamp[0] >> 5) & 63;
  local.tm_sec = (stamp[0] & 31) * 2;
  // Lets mktime work out whether daylight saving applies, since the stamp does not record it.
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  if (t == static_cast<std::time_t>(-1)) return -1;
  // Access and modification time are both set to the stamp.
  const timespec times[2] = {{t, 0}, {t, 0}};
  return ::futimens(handle, times);
}

// Entries are matched by position, so their order must follow the table's declaration; two swapped
// functions of the same type would still compile. The lambdas select the const overloads of
// strpbrk and strstr.
const RtlStringTABLE kStrings = {
    std::strcat,  std::strcmp,
    std::strcpy,  std::strcspn,
    std::strlen,  std::strncat,
    std::strncmp, std::strncpy,
    std::strspn,  std::strtok,
    MbStrICmp,    MbStrNICmp,
    MbStrChr,     MbStrRChr,
    [](const char* s, const char* set) -> const char* { return std::strpbrk(s, set); },
    [](const char* s, const char* part) -> const char* { return std::strstr(s, part); },
    std::atol,    std::strtod,
    FindStringInList,
    ::strdup,     Itoa,
};

const RtlFileTABLE kFiles = {Open,   Seek,   Read,  Write, Close, FileLength, FOpen, FSeek,   FRead,   FWrite,
                             FScanF, FPrintF, FClose, SScanF, SPrintF, FGetC,    FGetS, GetFTime, SetFTime};

// A string from the string table's strdup is released with the free given here.
const RtlMemoryTABLE kMemory = {std::malloc, std::memset, std::memcpy, std::memcmp,
                                MemICmp,     std::memmove, std::free,  std::realloc};

// The lambdas pin the double versions of overloaded functions.
const RtlMathTABLE kMath = {
    [](double x) { return std::sqrt(x); },
    [](double x) { return std::sin(x); },
    [](double x) { return std::cos(x); },
    [](double x) { return std::tan(x); },
    [](double y, double x) { return std::atan2(y, x); },
};

}  // namespace

// The getters return tables that last as long as the program, so callers must not free them.
const RtlStringTABLE* FilterStringTable() { return &kStrings; }
const RtlFileTABLE* FilterFileTable() { return &kFiles; }
const RtlMemoryTABLE* FilterMemoryTable() { return &kMemory; }
const RtlMathTABLE* FilterMathTable() { return &kMath; }
