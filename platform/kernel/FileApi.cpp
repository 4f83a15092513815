/*
 * Carries out Win32 file, folder and mapping calls with POSIX calls. A path first goes through
 * ResolveWindowsPath, whose flags settle many Win32 errors before the host is asked. CreateFileA
 * registers a FileObject as the handle and lists it in OpenFiles; later calls find it again
 * through FileOf. Share modes are checked against that list under g_shareMutex, so they bind this
 * process alone. A mapping holds its own descriptor, and its views are recorded by address so that
 * they can be unmapped. The Win32 functions report failures through the last error, the C runtime
 * ones through errno.
 */
#include "platform/kernel/FileApi.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel/PathMap.h"

namespace {

// One successful open. dev and ino identify the file itself, so two spellings of a path, or two
// hard links, count as the same file in the share check. The object owns fd.
struct FileObject : KernelObject {
  int fd = -1;
  DWORD access = 0;
  DWORD share = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string host;
  ~FileObject() override;
};

// Opens of this process by file identity, for the share-mode check.
std::mutex g_shareMutex;
// The list does no locking of its own: every user here holds g_shareMutex. The helpers below that
// walk it must not lock again, since the mutex is not recursive.
std::vector<FileObject*>& OpenFiles() {
  static std::vector<FileObject*> files;
  return files;
}

FileObject::~FileObject() {
  {
    std::lock_guard<std::mutex> lock(g_shareMutex);
    auto& v = OpenFiles();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  // The entry has left the list before the descriptor closes. After the close the inode number of
  // a deleted file can be reused, and a stale entry would then block an unrelated file.
  if (fd >= 0) ::close(fd);
}

// Checks both directions: the new access against what earlier opens share, and their access
// against what the new open shares. If a file is open for reading with FILE_SHARE_READ, a second
// reader that shares reading passes, while a writer fails at the second test. The caller holds
// g_shareMutex.
bool ShareConflict(dev_t dev, ino_t ino, DWORD access, DWORD share) {
  for (FileObject* f : OpenFiles()) {
    if (f->dev != dev || f->ino != ino) continue;
    if ((access & GENERIC_READ) && !(f->share & FILE_SHARE_READ)) return true;
    if ((access & GENERIC_WRITE) && !(f->share & FILE_SHARE_WRITE)) return true;
    if ((f->access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
    if ((f->access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
  }
  return false;
}

// Tells whether some open of the file forbids deleting it; the caller holds g_shareMutex.
bool OpenWithoutDeleteShare(dev_t dev, ino_t ino) {
  for (FileObject* f : OpenFiles()) {
    if (f->dev == dev && f->ino == ino && !(f->share & FILE_SHARE_DELETE)) return true;
  }
  return false;
}

// On null the last error is already set, so callers just return their own failure value.
FileObject* FileOf(HANDLE h) {
  auto* f = qz::LookupKernelObjectAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// Has to run before another host call can overwrite errno; where a close comes first, the value is
// saved beforehand.
void SetErrno(int err) { SetLastError(qz::Win32ErrorFromErrno(err)); }

// The error for a path whose lookup failed: a missing folder on the way is
// "path not found", a missing last component "file not found".
DWORD MissingError(const qz::ResolvedPath& r) { return r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND; }

FILETIME ToFileTime(const struct timespec& ts) {
  // 100 ns units since 1601-01-01.
  constexpr ULONGLONG kEpochDelta = 116444736000000000ULL;
  // One second and 500 ns after the Unix epoch gives kEpochDelta + 10000000 + 5. Times before 1970
  // also work, because the unsigned wrap-around cancels out in the sum.
  ULONGLONG t = kEpochDelta + static_cast<ULONGLONG>(ts.tv_sec) * 10000000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

// Its fd is a duplicate, so the mapping stays usable after the file handle is closed. size is the
// file's length when the mapping was made, and views are checked against it.
struct MappingObject : KernelObject {
  int fd = -1;
  bool writable = false;
  size_t size = 0;
  ~MappingObject() override {
    if (fd >= 0) ::close(fd);
  }
};

std::mutex g_viewMutex;
// Start address to length of each live view: munmap needs the length, but UnmapViewOfFile receives
// only the address. Guarded by g_viewMutex.
std::map<const void*, size_t>& Views() {
  static std::map<const void*, size_t> views;
  return views;
}

}  // namespace

namespace {
qz::FileOpenHOOK g_openHook = nullptr;
}  // namespace

void qz::SetFileOpenHook(FileOpenHOOK hook) { g_openHook = hook; }

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD, HANDLE) {
  if (!lpFileName || !*lpFileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  qz::ResolvedPath rp = qz::ResolveWindowsPath(lpFileName);
  // The hook runs before the checks, so it also hears of opens that are refused afterwards, and it
  // runs before g_shareMutex is taken.
  if (g_openHook) g_openHook(rp.host, dwDesiredAccess & (GENERIC_READ | GENERIC_WRITE), dwCreationDisposition);
  // A folder has to be refused here because the host would let it be opened for reading.
  if (rp.exists && rp.isDirectory) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (!rp.exists && !rp.parentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  bool rd = dwDesiredAccess & GENERIC_READ;
  bool wr = dwDesiredAccess & GENERIC_WRITE;
  // With neither access bit the file is opened read-only on the host, but the stored access is 0,
  // so ReadFile still refuses the handle.
  flags |= (rd && wr) ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
  bool truncate = false;
  switch (dwCreationDisposition) {
    case CREATE_NEW:
      if (rp.exists) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      // O_EXCL covers a file that appears after the lookup: the open fails with EEXIST, which
      // becomes the same ERROR_FILE_EXISTS as above.
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT;
      // The cut is only noted here. O_TRUNC would empty the file during the open, before it is
      // known to be a regular file and before the second share check.
      truncate = true;
      break;
    case OPEN_EXISTING:
      if (!rp.exists) {
        SetLastError(MissingError(rp));
        return INVALID_HANDLE_VALUE;
      }
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!rp.exists) {
        SetLastError(MissingError(rp));
        return INVALID_HANDLE_VALUE;
      }
      if (!wr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      truncate = true;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  DWORD access = dwDesiredAccess & (GENERIC_READ | GENERIC_WRITE);
  DWORD share = dwShareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);

  // Held until the function returns, so that check, open and listing are one step; otherwise two
  // threads could both pass the check with conflicting modes.
  std::lock_guard<std::mutex> lock(g_shareMutex);
  struct stat st {};
  if (rp.exists && ::stat(rp.host.c_str(), &st) == 0 && ShareConflict(st.st_dev, st.st_ino, access, share)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // Windows paths name files and folders only: a pipe, a device or a socket
  // under the path is refused. The open itself does not wait (opening a pipe
  // for reading waits for a writer); the file is checked before it is used.
  qz::CountHostWork(3 * qz::kHostStepsPerCall);
  int fd = ::open(rp.host.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) {
    SetErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // A file created by another opener between the lookup and the open still
  // has to respect the share modes.
  if (!rp.exists && ShareConflict(st.st_dev, st.st_ino, access, share)) {
    ::close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // Reached only after all refusals, so a rejected open leaves the contents alone. The error is
  // saved because close may change errno.
  if (truncate && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    int e = errno;
    ::close(fd);
    SetErrno(e);
    return INVALID_HANDLE_VALUE;
  }
  auto* f = new FileObject;
  f->fd = fd;
  f->access = access;
  f->share = share;
  f->dev = st.st_dev;
  f->ino = st.st_ino;
  f->host = rp.host;
  OpenFiles().push_back(f);
  // The last error is also meaningful on success: ERROR_ALREADY_EXISTS tells the caller that the
  // two creating modes found a file there. The handle is valid either way.
  SetLastError((rp.exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS))
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return qz::RegisterKernelObject(f);
}

namespace {

// The file behind a handle for a transfer of n bytes that needs the given
// access; null, with the last error set, when the transfer cannot start.
FileObject* FileForTransfer(HANDLE hFile, DWORD access, LPCVOID buffer, DWORD n) {
  FileObject* f = FileOf(hFile);
  if (!f) return nullptr;
  if (!(f->access & access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A null buffer is accepted for a transfer of zero bytes.
  if (n && !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return f;
}

}  // namespace

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD n, LPDWORD lpRead, LPOVERLAPPED) {
  // Cleared first, so the count is 0 when the handle or the buffer is refused.
  if (lpRead) *lpRead = 0;
  FileObject* f = FileForTransfer(hFile, GENERIC_READ, lpBuffer, n);
  if (!f) return FALSE;
  DWORD done = 0;
  // One host read may bring fewer bytes than asked, so the loop goes on until n or the end of the
  // file. With 10 bytes left and n = 16 it reads 10, then 0, and answers TRUE with a count of 10;
  // a count of 0 therefore marks the end.
  while (done < n) {
    qz::CountHostWork(qz::kHostStepsPerCall);
    ssize_t r = ::read(f->fd, static_cast<char*>(lpBuffer) + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (lpRead) *lpRead = done;
      SetErrno(errno);
      return FALSE;
    }
    if (r == 0) break;
    done += static_cast<DWORD>(r);
  }
  if (lpRead) *lpRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD n, LPDWORD lpWritten, LPOVERLAPPED) {
  if (lpWritten) *lpWritten = 0;
  FileObject* f = FileForTransfer(hFile, GENERIC_WRITE, lpBuffer, n);
  if (!f) return FALSE;
  DWORD done = 0;
  while (done < n) {
    qz::CountHostWork(qz::kHostStepsPerCall);
    ssize_t r = ::write(f->fd, static_cast<const char*>(lpBuffer) + done, n - done);
    if (r < 0) {
      // An interrupted call moved no bytes, so it is repeated with the same offset.
      if (errno == EINTR) continue;
      // The bytes already written are reported with the failure: if 60 of 100 fit before the disk
      // is full, the count is 60.
      if (lpWritten) *lpWritten = done;
      SetErrno(errno);
      return FALSE;
    }
    done += static_cast<DWORD>(r);
  }
  if (lpWritten) *lpWritten = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistance, LONG* lpDistanceHigh, DWORD dwMoveMethod) {
  FileObject* f = FileOf(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  // The low half goes through DWORD so that its sign does not spread over the high half: high 1
  // with low -1 means 0x1FFFFFFFF. Without a high half the distance is signed, and -1 means one
  // byte back.
  long long dist = lpDistanceHigh ? ((static_cast<long long>(*lpDistanceHigh) << 32) |
                                     static_cast<long long>(static_cast<DWORD>(lDistance)))
                                  : static_cast<long long>(lDistance);
  int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
               : dwMoveMethod == FILE_END   ? SEEK_END
                                            : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t basePos = 0;
  if (whence == SEEK_CUR) basePos = ::lseek(f->fd, 0, SEEK_CUR);
  if (whence == SEEK_END) {
    struct stat st {};
    basePos = ::fstat(f->fd, &st) == 0 ? st.st_size : 0;
  }
  // The target is worked out here instead of in lseek so that a move before the start gets its own
  // error: position 10 with distance -20 gives -10. The file position has not changed at that
  // point.
  long long target = static_cast<long long>(basePos) + dist;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high half the caller could not learn a position beyond 32 bits, so the move is
  // refused.
  if (!lpDistanceHigh && target > 0xFFFFFFFFLL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t pos = ::lseek(f->fd, static_cast<off_t>(target), SEEK_SET);
  if (pos < 0) {
    SetErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceHigh) *lpDistanceHigh = static_cast<LONG>(static_cast<unsigned long long>(pos) >> 32);
  // A valid position may have the low half 0xFFFFFFFF, which equals INVALID_SET_FILE_POINTER. The
  // cleared last error lets a caller tell the two apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<unsigned long long>(pos) & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  FileObject* f = FileOf(hFile);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) {
    SetErrno(errno);
    return INVALID_FILE_SIZE;
  }
  auto size = static_cast<unsigned long long>(st.st_size);
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  // Cleared for the same reason as in SetFilePointer: a size can have the low half 0xFFFFFFFF, the
  // value of INVALID_FILE_SIZE.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE hFile) {
  FileObject* f = FileOf(hFile);
  if (!f) return FALSE;
  if (!(f->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The current position becomes the length. If it lies past the old end, the file grows and the
  // gap reads as zeros.
  off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(f->fd, pos) != 0) {
    SetErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  FileObject* f = FileOf(hFile);
  if (!f) return FALSE;
  return TRUE;
}

BOOL GetFileTime(HANDLE hFile, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime, FILETIME* lpLastWriteTime) {
  FileObject* f = FileOf(hFile);
  if (!f) return FALSE;
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) {
    SetErrno(errno);
    return FALSE;
  }
  // The stat structure has no creation time on Linux, so the last write time stands in for it.
  if (lpCreationTime) *lpCreationTime = ToFileTime(st.st_mtim);
  if (lpLastAccessTime) *lpLastAccessTime = ToFileTime(st.st_atim);
  if (lpLastWriteTime) *lpLastWriteTime = ToFileTime(st.st_mtim);
  return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName) {
  qz::ResolvedPath rp = qz::ResolveWindowsPath(lpFileName);
  if (!rp.exists) {
    SetLastError(MissingError(rp));
    return FALSE;
  }
  if (rp.isDirectory) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The lock spans the check and the unlink, so CreateFileA cannot open the file in between.
  std::lock_guard<std::mutex> lock(g_shareMutex);
  struct stat st {};
  // CFile::Open never passes FILE_SHARE_DELETE, so a file held open by a CFile cannot be deleted
  // through this call.
  if (::stat(rp.host.c_str(), &st) == 0 && OpenWithoutDeleteShare(st.st_dev, st.st_ino)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (::unlink(rp.host.c_str()) != 0) {
    SetErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
  qz::ResolvedPath from = qz::ResolveWindowsPath(lpExistingFileName);
  if (!from.exists) {
    SetLastError(MissingError(from));
    return FALSE;
  }
  qz::ResolvedPath to = qz::ResolveWindowsPath(lpNewFileName);
  // rename would silently replace an existing file, so the target must be checked first.
  if (to.exists) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (!to.parentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (::rename(from.host.c_str(), to.host.c_str()) != 0) {
    SetErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  HANDLE in = CreateFileA(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return FALSE;
  // The source is still open and the target shares nothing, so copying a file onto itself ends in
  // a sharing violation before CREATE_ALWAYS can empty it.
  HANDLE out = CreateFileA(lpNewFileName, GENERIC_WRITE, 0, nullptr, bFailIfExists ? CREATE_NEW : CREATE_ALWAYS, 0,
                           nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    // Saved because closing the source may change the last error.
    DWORD e = GetLastError();
    CloseHandle(in);
    SetLastError(e);
    return FALSE;
  }
  std::vector<char> buf(65536);
  BOOL ok = TRUE;
  // A file of 150000 bytes takes rounds of 65536, 65536 and 18928 bytes; the next read answers 0
  // and ends the loop.
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
      ok = FALSE;
      break;
    }
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteFile(out, buf.data(), got, &put, nullptr) || put != got) {
      ok = FALSE;
      break;
    }
  }
  DWORD e = GetLastError();
  CloseHandle(in);
  CloseHandle(out);
  if (!ok) SetLastError(e);
  return ok;
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  qz::ResolvedPath rp = qz::ResolveWindowsPath(lpPathName);
  if (rp.exists) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (!rp.parentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (::mkdir(rp.host.c_str(), 0777) != 0) {
    SetErrno(errno);
    return FALSE;
  }
  return TRUE;
}

namespace {

// Resolves a path that must name an existing folder; on failure the last
// error says why.
bool ResolveExistingFolder(LPCSTR path, qz::ResolvedPath& rp) {
  rp = qz::ResolveWindowsPath(path);
  if (!rp.exists) {
    SetLastError(MissingError(rp));
    return false;
  }
  if (!rp.isDirectory) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  return true;
}

}  // namespace

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
  qz::ResolvedPath rp;
  if (!ResolveExistingFolder(lpPathName, rp)) return FALSE;
  // rmdir removes empty folders only; ENOTEMPTY reaches the caller as ERROR_DIR_NOT_EMPTY.
  if (::rmdir(rp.host.c_str()) != 0) {
    SetErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
  qz::ResolvedPath rp = qz::ResolveWindowsPath(lpFileName);
  struct stat st {};
  qz::CountHostWork(qz::kHostStepsPerCall);
  if (!rp.exists || ::stat(rp.host.c_str(), &st) != 0) {
    SetLastError(MissingError(rp));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = 0;
  if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  if (::access(rp.host.c_str(), W_OK) != 0) attrs |= FILE_ATTRIBUTE_READONLY;
  // The last component decides: "/home/.cfg" gives ".cfg" and counts as hidden. Without a slash,
  // find_last_of gives npos, and adding 1 wraps to 0, which takes the whole string.
  std::string base = rp.host.substr(rp.host.find_last_of('/') + 1);
  if (!base.empty() && base[0] == '.') attrs |= FILE_ATTRIBUTE_HIDDEN;
  // Files get this bit and folders the directory bit, so the result is never 0.
  if (!S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_ARCHIVE;
  return attrs;
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
  std::vector<char> buf(4096);
  if (!getcwd(buf.data(), buf.size())) {
    SetErrno(errno);
    return 0;
  }
  std::string win = qz::PathMapToWindows(buf.data());
  // The two answers differ by the terminator. For "C:\ab", 5 characters long, a buffer of 5 is too
  // small and the answer is 6, the size needed; a buffer of 6 is filled and the answer is 5.
  if (!lpBuffer || nBufferLength <= win.size()) return static_cast<DWORD>(win.size() + 1);
  std::memcpy(lpBuffer, win.c_str(), win.size() + 1);
  return static_cast<DWORD>(win.size());
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
  qz::ResolvedPath rp;
  if (!ResolveExistingFolder(lpPathName, rp)) return FALSE;
  // The working folder belongs to the process, so this changes it for every thread.
  if (::chdir(rp.host.c_str()) != 0) {
    SetErrno(errno);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD, DWORD, LPCSTR) {
  FileObject* f = FileOf(hFile);
  if (!f) return nullptr;
  // Any protection other than PAGE_READWRITE gives a read-only mapping. The size arguments are
  // ignored: the mapping covers the file's present length.
  bool writable = flProtect == PAGE_READWRITE;
  if (writable && !(f->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) {
    SetErrno(errno);
    return nullptr;
  }
  if (st.st_size == 0) {
    // An empty file cannot be mapped.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int fd = ::dup(f->fd);
  if (fd < 0) {
    SetErrno(errno);
    return nullptr;
  }
  auto* m = new MappingObject;
  m->fd = fd;
  m->writable = writable;
  m->size = static_cast<size_t>(st.st_size);
  return qz::RegisterKernelObject(m);
}

LPVOID MapViewOfFile(HANDLE hMapping, DWORD dwDesiredAccess, DWORD dwOffsetHigh, DWORD dwOffsetLow,
                     size_t dwNumberOfBytesToMap) {
  auto* m = qz::LookupKernelObjectAs<MappingObject>(hMapping);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  bool write = dwDesiredAccess & FILE_MAP_WRITE;
  if (write && !m->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  unsigned long long offset = (static_cast<unsigned long long>(dwOffsetHigh) << 32) | dwOffsetLow;
  // mmap needs an offset on a page boundary. Requiring it to be below the size also keeps the
  // subtractions that follow from wrapping around.
  if (offset >= m->size || offset % static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Zero means up to the end: with 4096-byte pages, a 10000-byte file mapped from offset 8192
  // gives 1808 bytes.
  size_t len = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : m->size - static_cast<size_t>(offset);
  if (len > m->size - offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // MAP_SHARED carries writes through to the file and lets other views of it see them.
  void* p = ::mmap(nullptr, len, write ? (PROT_READ | PROT_WRITE) : PROT_READ, MAP_SHARED, m->fd,
                   static_cast<off_t>(offset));
  if (p == MAP_FAILED) {
    SetErrno(errno);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_viewMutex);
  Views()[p] = len;
  return p;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
  size_t len = 0;
  {
    std::lock_guard<std::mutex> lock(g_viewMutex);
    // Only the exact address MapViewOfFile returned is found; a pointer into the middle of a view
    // is refused.
    auto it = Views().find(lpBaseAddress);
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    len = it->second;
    // The entry goes before the munmap. Once unmapped, the address can be given to a new view on
    // another thread, and a later erase would remove that view's entry.
    Views().erase(it);
  }
  ::munmap(const_cast<void*>(lpBaseAddress), len);
  return TRUE;
}

BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                       LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters) {
  qz::ResolvedPath rp = qz::ResolveWindowsPath(lpRootPathName ? lpRootPathName : "\\");
  if (!rp.exists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct statvfs vs {};
  if (::statvfs(rp.host.c_str(), &vs) != 0) {
    SetErrno(errno);
    return FALSE;
  }
  // Clusters are counted in 32 bits: the block size grows until both counts fit.
  unsigned long long block = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
  // f_bavail counts the blocks open to ordinary users, without those reserved for root.
  unsigned long long freeBlocks = vs.f_bavail;
  unsigned long long totalBlocks = vs.f_blocks;
  DWORD sectorsPerCluster = 1;
  DWORD bytesPerSector = block > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(block);
  // Each round halves the counts and doubles the cluster, so their product stays the same apart
  // from rounding: 0x180000000 blocks become 0xC0000000 clusters of 2 sectors. The bound on
  // sectorsPerCluster stops the doubling before it would overflow to 0.
  while (totalBlocks > 0xFFFFFFFFull && sectorsPerCluster < 0x80000000u) {
    sectorsPerCluster *= 2;
    totalBlocks /= 2;
    freeBlocks /= 2;
  }
  if (lpSectorsPerCluster) *lpSectorsPerCluster = sectorsPerCluster;
  if (lpBytesPerSector) *lpBytesPerSector = bytesPerSector;
  if (lpNumberOfFreeClusters) *lpNumberOfFreeClusters = static_cast<DWORD>(freeBlocks);
  if (lpTotalNumberOfClusters) *lpTotalNumberOfClusters = static_cast<DWORD>(totalBlocks);
  return TRUE;
}

// The handle is a host descriptor, not a HANDLE. One call may return fewer bytes than asked, and
// on failure -1 is returned with errno set.
int _read(int handle, void* buffer, unsigned count) {
  ssize_t n;
  do {
    n = ::read(handle, buffer, count);
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}

int _close(int handle) { return ::close(handle); }

int _access(LPCSTR path, int mode) {
  qz::ResolvedPath rp = qz::ResolveWindowsPath(path);
  if (!rp.exists) {
    errno = ENOENT;
    return -1;
  }
  // Bit 2 asks for writing and bit 4 for reading, so 6 asks for both and 0 only whether the path
  // exists.
  int m = F_OK;
  if (mode & 2) m |= W_OK;
  if (mode & 4) m |= R_OK;
  return ::access(rp.host.c_str(), m) == 0 ? 0 : -1;
}

namespace qz {
std::FILE* OpenHostFile(LPCSTR winPath, const char* mode) {
  ResolvedPath rp = ResolveWindowsPath(winPath);
  // Opening a folder for reading with fopen can succeed on Linux and fail only at the first read,
  // so it is refused here.
  if (rp.isDirectory) {
    errno = EISDIR;
    return nullptr;
  }
  return std::fopen(rp.host.c_str(), mode);
}

// Unlike FileOf, this does not set an error itself for a handle that is not an open file; the
// empty string is the sign.
std::string HostPathOfHandle(HANDLE hFile) {
  auto* f = LookupKernelObjectAs<FileObject>(hFile);
  return f ? f->host : std::string();
}
}  // namespace qz
