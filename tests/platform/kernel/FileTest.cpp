/*
 * Exercises file access through both CFile and the Win32 calls, against a temporary host folder
 * mapped as drive Q. Files are opened by drive path, often in another letter case, and the results
 * are then checked on the host side through the folder's own reader. The cases cover positions and
 * short reads, creation and truncation, the cause reported for each failure, share modes between
 * two opens, and the lifetime of handles and mapped views.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/File.h"
#include "platform/kernel/PathMap.h"
#include "tests/platform/kernel/TempDir.h"

namespace {

// Each test gets a fresh folder holding a ten-byte file and an empty subfolder. The path map is
// shared by the process, so it is reset before and after, lest a drive leak into another test.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qz::PathMapReset();
    qz::PathMapSetDrive('Q', tmp.path());
    tmp.WriteFile("Data.bin", "0123456789");
    tmp.MakeDir("Folder");
  }
  void TearDown() override { qz::PathMapReset(); }
  TempDir tmp;
};

TEST_F(FileTest, ReadsSeeksAndShortReads) {
  CFile f;
  // The file on disk is Data.bin, so this open also shows that the lookup ignores case.
  // GetFileName later gives back the spelling used here, not the one on disk.
  ASSERT_TRUE(f.Open("Q:\\DATA.BIN", CFile::modeRead | CFile::shareDenyWrite));
  EXPECT_EQ(f.GetLength(), 10u);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(f.GetPosition(), 4u);
  // Seek returns the new position counted from the start: 10 - 2 = 8, which leaves two bytes to
  // read.
  EXPECT_EQ(f.Seek(-2, CFile::end), 8);
  EXPECT_EQ(f.Read(buf, 16), 2u);  // only what is left
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(f.Read(buf, 16), 0u);
  EXPECT_EQ(f.Seek(3, CFile::begin), 3);
  EXPECT_EQ(f.Seek(2, CFile::current), 5);
  EXPECT_EQ(f.GetFileName(), "DATA.BIN");
  EXPECT_EQ(f.GetFileTitle(), "DATA");
  // A seek before the start throws and leaves the position.
  try {
    f.Seek(-100, CFile::current);
    ADD_FAILURE() << "no exception";
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::badSeek);
    // The exception is thrown as a pointer, so whoever catches it must release it with Delete.
    e->Delete();
  }
  EXPECT_EQ(f.GetPosition(), 5u);
  // Writing to a read-only file throws.
  try {
    f.Write("x", 1);
    ADD_FAILURE() << "no exception";
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::accessDenied);
    e->Delete();
  }
  f.Close();
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(FileTest, CreateTruncatesUnlessNoTruncate) {
  {
    CFile f("Q:\\data.bin", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
    EXPECT_EQ(f.GetLength(), 10u);
    f.SeekToEnd();
    f.Write("AB", 2);
    // Appending AB makes 12 bytes with the position at 12. Cutting the length to 11 drops the B
    // and leaves the position at the new end.
    f.SetLength(11);
    EXPECT_EQ(f.GetPosition(), 11u);
  }
  EXPECT_EQ(tmp.ReadFile("Data.bin"), "0123456789A");
  {
    CFile f("Q:\\Data.bin", CFile::modeCreate | CFile::modeWrite);
    // modeCreate without modeNoTruncate empties the existing file at open, before anything is
    // written.
    EXPECT_EQ(f.GetLength(), 0u);
    f.Write("new", 3);
  }
  EXPECT_EQ(tmp.ReadFile("Data.bin"), "new");
  // A new file keeps the letter case it was asked for.
  { CFile f("Q:\\Folder\\Made.TXT", CFile::modeCreate | CFile::modeWrite); }
  // The host name is matched here as spelled, and the file is empty because it was closed without
  // a write.
  EXPECT_EQ(tmp.ReadFile("Folder/Made.TXT"), "");
}

TEST_F(FileTest, OpenFailuresReportTheirCause) {
  struct Case {
    const char* path;
    UINT flags;
    int cause;
  };
  const Case cases[] = {
      {"Q:\\missing.bin", CFile::modeRead, CFileException::fileNotFound},
      {"Q:\\nodir\\missing.bin", CFile::modeRead, CFileException::badPath},
      {"Q:\\nodir\\new.bin", CFile::modeCreate | CFile::modeWrite, CFileException::badPath},
      {"Q:\\FOLDER", CFile::modeRead, CFileException::accessDenied},
      {"Q:\\Folder", CFile::modeCreate | CFile::modeWrite, CFileException::accessDenied},
  };
  for (const Case& c : cases) {
    CFile f;
    CFileException e;
    // Given an exception object, Open fills it in and returns false rather than throwing; the
    // constructor further down has no such argument and throws.
    EXPECT_FALSE(f.Open(c.path, c.flags, &e)) << c.path;
    EXPECT_EQ(e.m_cause, c.cause) << c.path;
    // The name reported is the path as the caller wrote it, not the host path it maps to.
    EXPECT_EQ(e.m_strFileName, c.path);
  }
  try {
    CFile f("Q:\\missing.bin", CFile::modeRead);
    ADD_FAILURE() << "no exception";
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
    e->Delete();
  }
}

// Share modes among the opens of this process, checked both ways.
TEST_F(FileTest, ShareModesTable) {
  struct Case {
    UINT first;
    UINT second;
    bool secondOpens;
  };
  // Each open's share mode must allow the other's access. In the third row the second open only
  // reads, yet it is refused because it denies writing and the first already holds write access.
  // Two writers that deny only reading can coexist, and shareCompat refuses a second reader just
  // as shareExclusive does.
  const Case cases[] = {
      {CFile::modeRead | CFile::shareDenyWrite, CFile::modeRead | CFile::shareDenyWrite, true},
      {CFile::modeRead | CFile::shareDenyWrite, CFile::modeReadWrite | CFile::shareDenyNone, false},
      {CFile::modeReadWrite | CFile::shareDenyNone, CFile::modeRead | CFile::shareDenyWrite, false},
      {CFile::modeRead | CFile::shareDenyNone, CFile::modeReadWrite | CFile::shareDenyNone, true},
      {CFile::modeRead | CFile::shareExclusive, CFile::modeRead | CFile::shareDenyNone, false},
      {CFile::modeRead | CFile::shareCompat, CFile::modeRead | CFile::shareDenyNone, false},
      {CFile::modeWrite | CFile::shareDenyRead, CFile::modeRead | CFile::shareDenyNone, false},
      {CFile::modeWrite | CFile::shareDenyRead, CFile::modeWrite | CFile::shareDenyRead, true},
      {CFile::modeRead | CFile::shareDenyWrite, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone, false},
  };
  for (const Case& c : cases) {
    // Both files are local to the loop body, so they close before the next row; a leftover
    // exclusive open would make the next row's first open fail.
    CFile a;
    ASSERT_TRUE(a.Open("Q:\\Data.bin", c.first));
    CFile b;
    CFileException e;
    // The second path differs in case from the first, so sharing has to be tracked by file and not
    // by the spelling of its path.
    EXPECT_EQ(static_cast<bool>(b.Open("q:\\data.BIN", c.second, &e)), c.secondOpens)
        << std::hex << c.first << " then " << c.second;
    if (!c.secondOpens) {
      EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    }
  }
  // A refused create-and-truncate left the file as it was.
  EXPECT_EQ(tmp.ReadFile("Data.bin"), "0123456789");
  // Once the first is closed, the second opens.
  CFile a("Q:\\Data.bin", CFile::modeRead | CFile::shareExclusive);
  // An explicit close is needed because the object itself stays in scope until the end of the
  // test.
  a.Close();
  CFile b("Q:\\Data.bin", CFile::modeReadWrite | CFile::shareExclusive);
  // Deletion is subject to sharing too: it fails while b holds the file and succeeds after the
  // close.
  EXPECT_FALSE(DeleteFileA("Q:\\Data.bin"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  b.Close();
  EXPECT_TRUE(DeleteFileA("Q:\\DATA.bin"));
  EXPECT_FALSE(DeleteFileA("Q:\\DATA.bin"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileTest, KernelCallsAndMapping) {
  HANDLE h = CreateFileA("Q:\\data.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starts nonzero so that the check for 0 proves the call wrote the high half of the size.
  DWORD high = 1;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  char buf[8];
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buf, 8, &got, nullptr));
  // Reading 8 bytes from position 4 of 10 gives 6, and a short read still counts as success.
  EXPECT_EQ(got, 6u);
  // The read left the position at 10, so moving back 20 would land at -10.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));

  // A maximum size of 0, 0 means the current size of the file.
  HANDLE map = CreateFileMappingA(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(map, nullptr);
  // The handle was opened with GENERIC_READ only, so a writable mapping is refused. Failure here
  // is a null handle, unlike CreateFileA's INVALID_HANDLE_VALUE.
  EXPECT_EQ(CreateFileMappingA(h, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  const char* view = static_cast<const char*>(MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, 10), "0123456789");
  EXPECT_TRUE(CloseHandle(map));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(view[9], '9');  // the view outlives the handles
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  EXPECT_TRUE(CopyFileA("Q:\\data.bin", "Q:\\Folder\\copy.bin", TRUE));
  // TRUE means fail if the target exists, and COPY.bin names the copy just made, since case is
  // ignored.
  EXPECT_FALSE(CopyFileA("Q:\\data.bin", "Q:\\Folder\\COPY.bin", TRUE));
  EXPECT_EQ(tmp.ReadFile("Folder/copy.bin"), "0123456789");
  EXPECT_TRUE(MoveFileA("Q:\\folder\\copy.bin", "Q:\\moved.bin"));
  EXPECT_EQ(tmp.ReadFile("moved.bin"), "0123456789");

  // Gives a C stream for a drive path, to be closed with fclose and not CloseHandle.
  std::FILE* fp = qz::OpenHostFile("Q:\\MOVED.BIN", "rb");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(std::fgetc(fp), '0');
  std::fclose(fp);
}

}  // namespace
