// The byte streams the title archive moves data through: an open title file
// or a block of memory. Positions are 32-bit, as in the title files.
#pragma once

#include <vector>

#include "platform/win32/Types.h"

class CFile;

class TitleSTREAM {
 public:
  virtual ~TitleSTREAM() = default;
  // Answers the number of bytes read (fewer at the end).
  virtual UINT Read(void* buffer, UINT count) = 0;
  // Writes all bytes or throws the framework's file exception.
  virtual void Write(const void* buffer, UINT count) = 0;
  virtual void Seek(DWORD position) = 0;
  virtual DWORD GetPosition() = 0;
  virtual DWORD GetLength() = 0;
};

class MemoryTitleSTREAM : public TitleSTREAM {
 public:
  MemoryTitleSTREAM() = default;
  explicit MemoryTitleSTREAM(std::vector<BYTE> data) : m_data(std::move(data)) {}
  MemoryTitleSTREAM(const BYTE* data, std::size_t size) : m_data(data, data + size) {}

  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  void Seek(DWORD position) override { m_pos = position; }
  DWORD GetPosition() override { return m_pos; }
  DWORD GetLength() override { return static_cast<DWORD>(m_data.size()); }

  const std::vector<BYTE>& Data() const { return m_data; }

 private:
  std::vector<BYTE> m_data;
  DWORD m_pos = 0;
};

// A stream over an open CFile; the file stays the caller's.
class FileTitleSTREAM : public TitleSTREAM {
 public:
  explicit FileTitleSTREAM(CFile* file) : m_file(file) {}
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  void Seek(DWORD position) override;
  DWORD GetPosition() override;
  DWORD GetLength() override;
  CFile* File() const { return m_file; }

 private:
  CFile* m_file;
};
