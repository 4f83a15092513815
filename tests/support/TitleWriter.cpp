/*
 * Serializes a title document into bytes, either as separate content and index files or as one
 * runtime file with the index part behind the content. The version picks the layout: from
 * kFirstTreeLayoutVersion on, page contents are followed by one serialized tree; before it,
 * IndexedWRITER writes lists that point at each other by offset. The position of the tree is known
 * only after everything else is written, so headers go out first as placeholders and are filled in
 * last. Helpers for host files, stored numbers and frame texts follow.
 */
#include "tests/support/TitleWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include "text/formats/TextContainers.h"
#include "title/TitleArchive.h"

namespace qztest {

namespace {

// Overwrites the start of the stream, so it can be called again once the positions are known.
// Numbers are stored low byte first, and the version is split in two: 0x00050001 gives major 5 and
// minor 1.
void WriteHeader(TitleSTREAM& out, const char* signature, DWORD version, DWORD treePos, DWORD indexPart,
                 DWORD progress) {
  BYTE header[kTitleHeaderSize] = {};
  BuildTitleHeader(header, signature);
  auto put = [&](DWORD at, DWORD v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  put(kHeaderMajor, version >> 16);
  put(kHeaderMinor, version & 0xFFFF);
  put(kHeaderTreePos, treePos);
  put(kHeaderIndexPart, indexPart);
  put(kHeaderProgress, progress);
  out.Seek(0);
  out.Write(header, kTitleHeaderSize);
}

void WriteTitleSettings(VelmoraDoc& doc, TitleARCHIVE& ar) {
  ar.WriteString(doc.m_strTitleText);
  doc.m_pTitleScript->Serialize(ar);
  if (ar.m_nVersion >= kFirstScriptVersion) {
    ar.WriteString(doc.m_strScriptText);
    ar.WriteString(doc.m_strScriptText2);
  }
}

// Appends each page's content at the end of the stream, a page before its sub-pages. Both callers
// run it before SerializeTree.
void WritePageContents(PageLIST* list, TitleARCHIVE& ar) {
  if (!list) return;
  for (ListNODE* n = list->GetHead(); n; n = n->m_pNext) {
    auto* page = static_cast<PageNODE*>(n);
    ar.m_pFile->Seek(ar.m_pFile->GetLength());
    page->SerializeContent(ar);
    WritePageContents(page->m_pSubPages, ar);
  }
}

// ---- indexed layout -------------------------------------------------------

struct IndexedWRITER {
  TitleARCHIVE& ix;
  TitleARCHIVE& content;
  // Subtracted from index positions to make offsets; 0 when the index stream starts with its own
  // header.
  DWORD base;

  DWORD IndexEnd() {
    ix.m_pFile->Seek(ix.m_pFile->GetLength());
    return ix.m_pFile->GetPosition() - base;
  }
  void ContentEnd() { content.m_pFile->Seek(content.m_pFile->GetLength()); }

  // Writes lists bottom-up, since an entry carries the offset of its child list and that must be
  // known first. A node without children still gets a list, a lone zero count. Two childless
  // objects with the index end at P give empty lists at P and P+4 and their own list at P+8, which
  // is the value returned.
  DWORD WriteObjects(ObjectLIST* list) {
    if (list) {
      for (ListNODE* n = list->GetHead(); n; n = n->m_pNext) {
        auto* node = static_cast<ObjectNODE*>(n);
        ContentEnd();
        node->m_nContentOffset = content.m_pFile->GetPosition();
        node->SerializeObject(content);
        node->m_nIndexOffset = WriteObjects(node->ChildList());
      }
    }
    // Taken only after the loop, because the nested lists have moved the end of the index.
    DWORD at = IndexEnd();
    ix.WriteDword(list ? static_cast<DWORD>(list->GetCount()) : 0);
    if (list)
      for (ListNODE* n = list->GetHead(); n; n = n->m_pNext) static_cast<ObjectNODE*>(n)->SerializeIndexEntry(ix);
    return at;
  }

  // Works like WriteObjects, but each page has two lists below it, its objects and its sub-pages.
  // The outermost call returns the offset of the top list, which becomes the tree position in the
  // header.
  DWORD WritePages(PageLIST* list) {
    if (list) {
      for (ListNODE* n = list->GetHead(); n; n = n->m_pNext) {
        auto* page = static_cast<PageNODE*>(n);
        ContentEnd();
        page->m_nContentOffset = content.m_pFile->GetPosition();
        page->SerializePageScript(content);
        page->m_nIndexOffset = WriteObjects(page->m_pChildren);
        page->m_nSubIndexOffset = WritePages(page->m_pSubPages);
      }
    }
    DWORD at = IndexEnd();
    ix.WriteDword(list ? static_cast<DWORD>(list->GetCount()) : 0);
    if (list)
      for (ListNODE* n = list->GetHead(); n; n = n->m_pNext) static_cast<PageNODE*>(n)->SerializeIndexEntry(ix);
    return at;
  }
};

}  // namespace

void TitleWRITER::WriteContentAndIndex(VelmoraDoc& doc, std::vector<BYTE>& content, std::vector<BYTE>& index) {
  MemoryTitleSTREAM c, x;
  WriteHeader(c, kContentSignature, m_nVersion, 0, 0, 0);
  WriteHeader(x, kIndexSignature, m_nVersion, 0, 0, 0);
  TitleARCHIVE car(&c, 1, m_nVersion);
  TitleARCHIVE xar(&x, 1, m_nVersion);
  x.Seek(kTitleHeaderSize);
  WriteTitleSettings(doc, xar);
  DWORD treePos;
  if (m_nVersion >= kFirstTreeLayoutVersion) {
    WritePageContents(&doc.m_Pages, car);
    treePos = x.GetLength();
    x.Seek(treePos);
    doc.m_Pages.SerializeTree(nullptr, xar);
  } else {
    IndexedWRITER w{xar, car, 0};
    treePos = w.WritePages(&doc.m_Pages);
  }
  // Only the index header is rewritten; it also carries the node count, while the content header
  // keeps its zeros.
  WriteHeader(x, kIndexSignature, m_nVersion, treePos, 0, static_cast<DWORD>(doc.CountNodes(0)));
  content = c.Data();
  index = x.Data();
}

std::vector<BYTE> TitleWRITER::WriteRuntime(VelmoraDoc& doc) {
  // The content part first, then the index part at B; both are written
  // into one stream so that content offsets are file positions.
  MemoryTitleSTREAM f;
  WriteHeader(f, kRuntimeSignature, m_nVersion, 0, 0, 0);
  TitleARCHIVE ar(&f, 1, m_nVersion);
  DWORD base = 0, treePos = 0;
  if (m_nVersion >= kFirstTreeLayoutVersion) {
    WritePageContents(&doc.m_Pages, ar);
    base = f.GetLength();
    // The index part starts with 256 bytes that readers skip: an index
    // header.
    MemoryTitleSTREAM skip;
    WriteHeader(skip, kIndexSignature, m_nVersion, 0, 0, 0);
    f.Seek(base);
    f.Write(skip.Data().data(), kTitleHeaderSize);
    WriteTitleSettings(doc, ar);
    // Counted from the start of the index part, not of the file: with base 1000 and settings
    // ending at 1300 it is 300.
    treePos = f.GetLength() - base;
    f.Seek(f.GetLength());
    doc.m_Pages.SerializeTree(nullptr, ar);
  } else {
    // Old runtime titles: content part, then the index part whose lists
    // are written after the title settings; content and index share the
    // one file, so both writers append at its end.
    MemoryTitleSTREAM skip;
    WriteHeader(skip, kIndexSignature, m_nVersion, 0, 0, 0);
    // Contents of every node go first into a separate stream and are then
    // placed ahead of the index part.
    MemoryTitleSTREAM content;
    // Padding as long as the file header, so that content offsets recorded in this stream are
    // already positions in the final file.
    content.Write(std::vector<BYTE>(kTitleHeaderSize, 0).data(), kTitleHeaderSize);
    MemoryTitleSTREAM index;
    index.Write(skip.Data().data(), kTitleHeaderSize);
    TitleARCHIVE car(&content, 1, m_nVersion);
    TitleARCHIVE xar(&index, 1, m_nVersion);
    WriteTitleSettings(doc, xar);
    IndexedWRITER w{xar, car, 0};
    treePos = w.WritePages(&doc.m_Pages);
    base = content.GetLength();
    // The padding is left out of the copy, as the file's own header takes its place; the index
    // part therefore lands exactly at base.
    f.Seek(kTitleHeaderSize);
    f.Write(content.Data().data() + kTitleHeaderSize, base - kTitleHeaderSize);
    f.Write(index.Data().data(), index.GetLength());
  }
  std::vector<BYTE> bytes = f.Data();
  MemoryTitleSTREAM header;
  WriteHeader(header, kRuntimeSignature, m_nVersion, treePos, base, 0);
  std::memcpy(bytes.data(), header.Data().data(), kTitleHeaderSize);
  return bytes;
}

bool TitleWRITER::SaveContentTitle(VelmoraDoc& doc, const std::string& qzlPath) {
  std::vector<BYTE> content, index;
  WriteContentAndIndex(doc, content, index);
  // "a/b.qzl" gives "a/b.idx". The index is written only if the content file was.
  std::string idx = qzlPath.substr(0, qzlPath.find_last_of('.')) + ".idx";
  return WriteHostFile(qzlPath, content) && WriteHostFile(idx, index);
}

bool TitleWRITER::SaveRuntimeTitle(VelmoraDoc& doc, const std::string& qzrPath) {
  return WriteHostFile(qzrPath, WriteRuntime(doc));
}

bool WriteHostFile(const std::string& path, const std::vector<BYTE>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the test so that the file is closed even after a short write, and
  // because buffered data may fail only then.
  return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened gives the same empty result as an empty one.
std::vector<BYTE> ReadHostFile(const std::string& path) {
  std::vector<BYTE> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  BYTE block[4096];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  return bytes;
}

std::string MakeTempFolder(const char* tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string("qz_") + tag + "_XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  const char* made = mkdtemp(buf.data());
  return made ? std::string(made) : std::string();
}

// Reads low byte first: 34 12 00 00 gives 0x1234. The caller makes sure that four bytes exist at
// the position, here and in PutDword, which does not grow the vector.
DWORD GetDword(const std::vector<BYTE>& b, std::size_t at) {
  return static_cast<DWORD>(b[at]) | static_cast<DWORD>(b[at + 1]) << 8 | static_cast<DWORD>(b[at + 2]) << 16 |
         static_cast<DWORD>(b[at + 3]) << 24;
}

void PutDword(std::vector<BYTE>& b, std::size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace qztest

// ---- text containers


namespace qztest {

// Builds one section with a paragraph for each entry, passing the same prefix to each; lengths
// count 16-bit units. The caller owns the result.
StringINFO* MakeFrameText(const std::vector<std::u16string>& paragraphs, const std::u16string& prefix) {
  auto* text = new StringINFO;
  auto* section = static_cast<ParaSECTION*>(text->m_Sections.AddNew());
  for (const std::u16string& units : paragraphs) {
    auto* p = static_cast<ParaGRAPH*>(section->m_Paragraphs.AddNew());
    p->SetContent(reinterpret_cast<const WCHAR*>(prefix.data()), static_cast<int>(prefix.size()),
                  reinterpret_cast<const WCHAR*>(units.data()), static_cast<int>(units.size()));
  }
  return text;
}

// The bytes are the serialized text alone, with no title header before it.
std::vector<BYTE> WriteFrameText(StringINFO& text, DWORD version) {
  MemoryTitleSTREAM stream;
  TitleARCHIVE ar(&stream, 1, version);
  text.Serialize(ar);
  return stream.Data();
}

}  // namespace qztest
