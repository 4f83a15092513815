// Writes in-memory title documents as title files: ".qzl" + ".idx" and
// ".qzr" of the current version in the tree layout, and titles of older
// versions (below 0x10030) in the indexed layout. Every page must be loaded.
#pragma once

#include <string>
#include <vector>

#include "title/VelmoraDoc.h"

class StringINFO;

namespace qztest {

class TitleWRITER {
 public:
  explicit TitleWRITER(DWORD version = kTitleVersion) : m_nVersion(version) {}

  void WriteContentAndIndex(VelmoraDoc& doc, std::vector<BYTE>& content, std::vector<BYTE>& index);
  std::vector<BYTE> WriteRuntime(VelmoraDoc& doc);

  // Writes path (".qzl") and the ".idx" next to it; host paths.
  bool SaveContentTitle(VelmoraDoc& doc, const std::string& qzlPath);
  bool SaveRuntimeTitle(VelmoraDoc& doc, const std::string& qzrPath);

  DWORD m_nVersion;
};

bool WriteHostFile(const std::string& path, const std::vector<BYTE>& bytes);
std::vector<BYTE> ReadHostFile(const std::string& path);

// Text containers: a frame text of one section (equal columns, one column)
// whose paragraphs hold the given units as their text (format id 0, the
// prefix codes given or none), and the archive record of a frame text.
StringINFO* MakeFrameText(const std::vector<std::u16string>& paragraphs,
                          const std::u16string& prefix = std::u16string());
std::vector<BYTE> WriteFrameText(StringINFO& text, DWORD version = kTitleVersion);

// A fresh empty folder under the system's temporary folder.
std::string MakeTempFolder(const char* tag);

// Little-endian helpers for tests that patch bytes.
DWORD GetDword(const std::vector<BYTE>& bytes, std::size_t at);
void PutDword(std::vector<BYTE>& bytes, std::size_t at, DWORD value);

}  // namespace qztest
